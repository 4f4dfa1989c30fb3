#include "app/dump.hpp"
#include "app/dump_limits.hpp"
#include "app/dump_rows.hpp"
#include "app/isa.hpp"
#include "app/printable_runs.hpp"
#include "app/temp_file.hpp"
#include "tests/app/reference_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Two of the engine's read blocks at the widths that divide them: the sizes below sit around it.
constexpr std::int32_t kTwoBlocks = static_cast<std::int32_t>(2 * kDumpBlockTarget);

// Restores the instruction-set level a test lowered.
struct IsaScope {
  Isa saved = isa_active();
  explicit IsaScope(Isa level) { isa_active() = level; }
  ~IsaScope() { isa_active() = saved; }
};

std::vector<Isa> levels() {
  std::vector<Isa> out{Isa::kPlain};
  if (isa_supported() >= Isa::kSsse3) out.push_back(Isa::kSsse3);
  if (isa_supported() >= Isa::kAvx2) out.push_back(Isa::kAvx2);
  return out;
}

const char* level_name(Isa level) {
  return level == Isa::kPlain ? "plain" : level == Isa::kSsse3 ? "ssse3" : "avx2";
}

// Mostly text with newlines and a sprinkle of binary, so runs of every length occur.
std::vector<std::uint8_t> mixed_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    const unsigned r = rng() % 100;
    b = r < 70   ? static_cast<std::uint8_t>(0x20 + rng() % 95)
        : r < 80 ? '\n'
                 : static_cast<std::uint8_t>(rng() % 256);
  }
  return v;
}

// Moves a stream to a position past what a 32-bit seek reaches.
bool seek_far(std::FILE* f, std::int64_t position) {
#if defined(_WIN32)
  return _fseeki64(f, position, SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

TempFile file_with(const std::vector<std::uint8_t>& bytes) {
  TempFile f = open_temp_file();
  std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  std::rewind(f.get());
  return f;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::int64_t offset,
                                std::int64_t count) {
  const std::size_t from = std::min<std::size_t>(offset > 0 ? offset : 0, v.size());
  std::size_t to = v.size();
  if (count >= 0) to = std::min(to, from + static_cast<std::size_t>(count));
  return {v.begin() + static_cast<std::ptrdiff_t>(from),
          v.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::string expected_dump(const std::vector<std::uint8_t>& v, std::int64_t offset,
                          std::int64_t count, int width) {
  const std::vector<std::uint8_t> part = slice(v, offset, count);
  const std::uint64_t base = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
  return reference_rows(part, base, width) + reference_summary(reference_runs(part, base));
}

}  // namespace

TEST(Dump, ExampleMatchesTheWorkedRows) {
  Result r;
  ASSERT_TRUE(dump_example(r));
  EXPECT_EQ(r.out,
            "00000000  48 65 6c 6c 6f 2c 20 57  6f 72 6c 64 21 00 01 02  |Hello, World!...|\n"
            "00000010  ff fe 61 62 63 64 65 66  67 68 69 6a 00 00        |..abcdefghij..|\n"
            "printable runs: 2, longest 13 bytes at offset 0x0\n");
  EXPECT_TRUE(r.err.empty());
  EXPECT_EQ(r.rc, 0);
}

// Every width, every instruction-set level, sizes past two read blocks.
TEST(Dump, EveryWidthAndLevelMatchesTheReference) {
  const std::vector<std::uint8_t> data = mixed_bytes(3 * kTwoBlocks + 77, 7);
  for (Isa level : levels()) {
    IsaScope scope(level);
    for (int width = kDumpMinWidth; width <= kDumpMaxWidth; ++width) {
      const std::int32_t count = kTwoBlocks / width * width + width + 3;
      TempFile f = file_with(data);
      Result r;
      ASSERT_EQ(dump_result(f.get(), r, 0, count, width, 0), 0);
      ASSERT_EQ(r.out, expected_dump(data, 0, count, width))
          << "width " << width << " level " << level_name(level);
    }
  }
}

TEST(Dump, OffsetsAndCountsMatchTheReference) {
  const std::vector<std::uint8_t> data = mixed_bytes(300000, 11);
  struct Window {
    std::int32_t offset, count;
  };
  const Window windows[] = {{0, -1},          {-5, -1},
                            {1, -1},          {5, 100},
                            {17, 0},          {kTwoBlocks - 1, 3},
                            {kTwoBlocks, -1}, {kTwoBlocks + 1, kTwoBlocks},
                            {299999, 10},     {300000, -1},
                            {400000, -1},     {3, 2 * kTwoBlocks + 3}};
  for (Isa level : levels()) {
    IsaScope scope(level);
    for (const Window& w : windows) {
      for (int width : {16, 7, kDumpMaxWidth}) {
        TempFile f = file_with(data);
        Result r;
        ASSERT_EQ(dump_result(f.get(), r, w.offset, w.count, width, 0), 0);
        ASSERT_EQ(r.out, expected_dump(data, w.offset, w.count, width))
            << "offset " << w.offset << " count " << w.count << " width " << width << " level "
            << level_name(level);
      }
    }
  }
}

TEST(Dump, RandomBytesAndLongRunsMatchTheReference) {
  std::mt19937 rng(3);
  std::vector<std::uint8_t> random(200000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  // One run over 64 KiB long crossing a block boundary, then a run that reaches the end.
  std::vector<std::uint8_t> runs(131000, 0x01);
  runs.insert(runs.end(), 70000, 'a');
  runs.push_back(0);
  runs.insert(runs.end(), 70000, 'b');
  for (Isa level : levels()) {
    IsaScope scope(level);
    for (const auto* data : {&random, &runs}) {
      TempFile f = file_with(*data);
      Result r;
      ASSERT_EQ(dump_result(f.get(), r, 0, -1, 16, 0), 0);
      ASSERT_EQ(r.out, expected_dump(*data, 0, -1, 16)) << level_name(level);
    }
  }
}

// The file holds `data` at `far`, just below 4 GiB, and nothing before it: the bytes written
// cross 2^32 and a run past 2^32 is the longest, so rows, runs and the summary all need
// 64-bit positions.
TEST(Dump, SparseFilePastFourGibibytesMatchesTheReference) {
  constexpr std::int64_t kFar = 0x100000000ll - 70000;
  std::vector<std::uint8_t> data = mixed_bytes(3 * 65536 + 100, 17);
  std::fill(data.begin() + 80000, data.begin() + 80300, 'a');
  TempFile f = open_temp_file();
  ASSERT_TRUE(seek_far(f.get(), kFar));
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f.get()), data.size());
  struct Window {
    std::int64_t offset, count;
  };
  const Window windows[] = {{kFar, -1},
                            {kFar + 69995, 4294967312},
                            {kFar + 100000, 5000},
                            {kFar + static_cast<std::int64_t>(data.size()) - 3, -1},
                            {kFar + static_cast<std::int64_t>(data.size()) + 1, -1}};
  for (const Window& w : windows) {
    for (int width : {16, 7, 8, kDumpMaxWidth}) {
      const std::vector<std::uint8_t> part = slice(data, w.offset - kFar, w.count);
      const std::uint64_t base = static_cast<std::uint64_t>(w.offset);
      const std::string want =
          reference_rows(part, base, width) + reference_summary(reference_runs(part, base));
      for (Isa level : levels()) {
        IsaScope scope(level);
        Result r;
        ASSERT_EQ(dump_result(f.get(), r, w.offset, w.count, width, 0), 0);
        ASSERT_EQ(r.out, want) << "offset " << w.offset << " count " << w.count << " width "
                               << width << " level " << level_name(level);
      }
    }
  }
}

namespace {

// A pipe whose writer delivers the bytes in small uneven pieces with pauses, so that the
// reader's blocks arrive in many short reads.
struct TricklePipe {
  std::FILE* read_end = nullptr;
  std::thread writer;

  explicit TricklePipe(const std::vector<std::uint8_t>& bytes) {
    int fds[2];
#if defined(_WIN32)
    _pipe(fds, 4096, _O_BINARY);
    read_end = _fdopen(fds[0], "rb");
#else
    EXPECT_EQ(pipe(fds), 0);
    read_end = fdopen(fds[0], "rb");
#endif
    writer = std::thread([fd = fds[1], &bytes] {
      std::mt19937 rng(5);
      for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = std::min<std::size_t>(1 + rng() % 3000, bytes.size() - i);
        i += static_cast<std::size_t>(write(fd, bytes.data() + i, static_cast<unsigned>(n)));
        if (rng() % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      close(fd);
    });
  }
  ~TricklePipe() {
    writer.join();
    std::fclose(read_end);
  }
};

}  // namespace

TEST(Dump, ShortReadsFromAPipeMatchTheReference) {
  const std::vector<std::uint8_t> data = mixed_bytes(200001, 13);
  for (Isa level : levels()) {
    IsaScope scope(level);
    for (int width : {16, 5}) {
      TricklePipe pipe(data);
      Result r;
      ASSERT_EQ(dump_result(pipe.read_end, r, 0, 150000, width, 0), 0);
      EXPECT_EQ(r.out, expected_dump(data, 0, 150000, width)) << width << level_name(level);
      // The writer must finish even though the dump stopped early.
      std::vector<char> rest(4096);
      while (std::fread(rest.data(), 1, rest.size(), pipe.read_end) > 0) {
      }
    }
  }
}

// A pipe cannot seek: the bytes before the offset are read and dropped, so the rows show the
// bytes at their true offsets, and a pipe that ends first gives the summary line alone.
TEST(Dump, APipeIsSkippedByReadingUpToTheOffset) {
  const std::vector<std::uint8_t> data = mixed_bytes(200001, 19);
  struct Window {
    std::int64_t offset, count;
  };
  for (const Window& w : {Window{16, 40}, Window{70001, 1000}, Window{kTwoBlocks, -1},
                          Window{200001, -1}, Window{300000, 10}}) {
    TricklePipe pipe(data);
    Result r;
    ASSERT_EQ(dump_result(pipe.read_end, r, w.offset, w.count, 16, 0), 0);
    EXPECT_EQ(r.out, expected_dump(data, w.offset, w.count, 16)) << "offset " << w.offset;
    std::vector<char> rest(4096);
    while (std::fread(rest.data(), 1, rest.size(), pipe.read_end) > 0) {
    }
  }
}

// Offsets past 0xffffffff need more than eight digits; the fast row layout must give way.
TEST(DumpRows, OffsetsPastFourGibibytesGrowTheOffsetColumn) {
  const std::vector<std::uint8_t> data = mixed_bytes(160, 5);
  const std::uint64_t base = 0xffffffffull - 40;
  for (Isa level : levels()) {
    IsaScope scope(level);
    for (int width : {16, 8, kDumpMaxWidth}) {
      const std::size_t rows = (data.size() + width - 1) / width;
      std::vector<char> text(rows * row_text_max(width) + kRowSlack);
      char* end = format_rows(text.data(), data.data(), data.size(), base, width);
      ASSERT_EQ(std::string(text.data(), end), reference_rows(data, base, width))
          << "width " << width << " level " << level_name(level);
    }
  }
}

// Every width at every level, from bases where the offset column grows inside the data (8 to 9
// digits at 2^32, 9 to 10, 15 to 16) and up to the last offset there is, with lengths around
// the point where the vector kernels hand the last rows to the row loop. Each input ends at
// its last byte, so a kernel that reads past it fails under the sanitizer.
TEST(DumpRows, EveryWidthAndLevelAcrossOffsetDigitChangesMatchesTheReference) {
  const std::vector<std::uint8_t> data = mixed_bytes(3000, 23);
  const std::uint64_t bases[] = {0, 0xffffffffull - 700, 0xfffffffffull - 1003,
                                 0xfffffffffffffffull - 1500, 0xffffffffffffffffull - 2999};
  for (int width = kDumpMinWidth; width <= kDumpMaxWidth; ++width) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::uint64_t base : bases) {
      for (std::size_t n : {std::size_t{3000}, std::size_t{2999}, w + 16, w + 15, w - 1}) {
        const std::vector<std::uint8_t> part(data.begin(),
                                             data.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string want = reference_rows(part, base, width);
        for (Isa level : levels()) {
          IsaScope scope(level);
          std::vector<char> text((n + w - 1) / w * row_text_max(width) + kRowSlack);
          char* end = format_rows(text.data(), part.data(), n, base, width);
          ASSERT_EQ(std::string(text.data(), end), want)
              << "width " << width << " base " << base << " bytes " << n << " level "
              << level_name(level);
        }
      }
    }
  }
}

TEST(DumpRows, FullRowOfSixteenHasTheFixedLayout) {
  const std::vector<std::uint8_t> data = {0x00, 0x7f, 0x80, 0xff, 0x20, 0x7e, 0x41, 0x0a,
                                          0x30, 0x39, 0x61, 0x66, 0x1f, 0x21, 0xfe, 0x01};
  for (Isa level : levels()) {
    IsaScope scope(level);
    std::vector<char> text(row_text_max(16) + kRowSlack);
    char* end = format_rows(text.data(), data.data(), data.size(), 0x1234abcd, 16);
    EXPECT_EQ(std::string(text.data(), end),
              "1234abcd  00 7f 80 ff 20 7e 41 0a  30 39 61 66 1f 21 fe 01  |.... ~A.09af.!..|\n")
        << level_name(level);
  }
}

TEST(Runs, TableOfRunRules) {
  struct Row {
    const char* name;
    std::string bytes;
    std::size_t runs, best_len;
    std::uint64_t best_start;
  };
  // clang-format off
  const Row rows[] = {
      {"empty", "", 0, 0, 0},
      {"three is not a run", std::string("\0abc\0", 5), 0, 0, 0},
      {"four is a run", std::string("\0abcd\0", 6), 1, 4, 1},
      {"run reaching the end", std::string("\0\0abcde", 7), 1, 5, 2},
      {"equal lengths keep the first", std::string("wxyz\0abcd", 9), 2, 4, 0},
      {"strictly longer replaces", std::string("wxyz\0abcde", 10), 2, 5, 5},
      {"space and tilde are printable", " ~ ~", 1, 4, 0},
      {"0x7f and 0x80 break runs", "ab\x7f" "cdef\x80" "ghij", 2, 4, 3},
  };
  // clang-format on
  for (const Row& row : rows) {
    RunScan s;
    const auto* p = reinterpret_cast<const std::uint8_t*>(row.bytes.data());
    scan_runs(s, {p, row.bytes.size()}, 0);
    finish_runs(s);
    EXPECT_EQ(s.runs, row.runs) << row.name;
    EXPECT_EQ(s.best_len, row.best_len) << row.name;
    EXPECT_EQ(s.best_start, row.best_start) << row.name;
  }
}

// Spans of every size fed one after another give the same result as one span: the state that
// crosses span and 64-byte chunk boundaries is exact.
TEST(Runs, ArbitrarySplitsMatchOneSpan) {
  const std::vector<std::uint8_t> data = mixed_bytes(5000, 9);
  const ReferenceRuns want = reference_runs(data, 100);
  for (Isa level : levels()) {
    IsaScope scope(level);
    for (std::size_t step : {1u, 3u, 63u, 64u, 65u, 200u, 4999u}) {
      RunScan s;
      for (std::size_t i = 0; i < data.size(); i += step) {
        const std::size_t n = std::min(step, data.size() - i);
        scan_runs(s, {data.data() + i, n}, 100 + i);
      }
      finish_runs(s);
      EXPECT_EQ(s.runs, want.runs) << step;
      EXPECT_EQ(s.best_len, want.best_len) << step;
      EXPECT_EQ(s.best_start, want.best_start) << step;
    }
  }
}

TEST(Dump, ColourFlagOnlyColoursALineWithARun) {
  Result with_run;
  TempFile a = file_with({'a', 'b', 'c', 'd'});
  dump_result(a.get(), with_run, 0, -1, 16, kDumpColour);
  EXPECT_NE(with_run.out.find("\x1b[32mprintable runs: 1, longest 4 bytes at offset 0x0\n\x1b[0m"),
            std::string::npos);
  Result without;
  TempFile b = file_with({'a', 'b', 0, 'd'});
  dump_result(b.get(), without, 0, -1, 16, kDumpColour);
  EXPECT_EQ(without.out.find('\x1b'), std::string::npos);
}

TEST(Dump, StreamGetsTheRowsAndResultKeepsTheSummary) {
  const std::vector<std::uint8_t> data = mixed_bytes(1000, 2);
  TempFile in = file_with(data);
  TempFile sink = open_temp_file();
  Result r;
  r.out = "earlier text\n";
  ASSERT_EQ(dump_result(in.get(), r, 0, -1, 16, 0, sink.get()), 0);
  std::fflush(sink.get());
  std::rewind(sink.get());
  std::string streamed;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, sink.get())) > 0;)
    streamed.append(buf, n);
  EXPECT_EQ(streamed, "earlier text\n" + reference_rows(data, 0, 16));
  EXPECT_EQ(r.out, reference_summary(reference_runs(data, 0)));
}

TEST(Dump, AStreamThatRefusesWritesEndsTheDumpWithAWriteError) {
  const std::vector<std::uint8_t> data = mixed_bytes(300000, 3);
  TempFile in = file_with(data);
  // The null device opened for reading refuses every write.
#if defined(_WIN32)
  TempFile refusing(std::fopen("NUL", "rb"));
#else
  TempFile refusing(std::fopen("/dev/null", "rb"));
#endif
  ASSERT_NE(refusing, nullptr);
  Result r;
  EXPECT_EQ(dump_result(in.get(), r, 0, -1, 16, 0, refusing.get()), 1);
  const std::string prefix = "byteowl: write error: ";
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_EQ(r.err[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(r.err[0].size(), prefix.size()) << "the C library's reason follows";
  EXPECT_EQ(r.out, "") << "no summary after the output failed";
  EXPECT_LT(std::ftell(in.get()), 300000L) << "reading stops at the failure";
}
