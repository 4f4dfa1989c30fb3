#include "kvarcwrap/ratio.hpp"

#include "tests/kvarcwrap/container_writer.hpp"
#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kvarcwrap {
namespace {

struct Report {
  std::string out;
  std::string err;
  int rc;
};

Report report_of(const std::string& path) {
  const std::string out_path = kvtest::unique_temp_path("out");
  const std::string err_path = kvtest::unique_temp_path("err");
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  std::FILE* err = std::fopen(err_path.c_str(), "wb");
  const int rc = ratio_report(path, out, err);
  std::fclose(out);
  std::fclose(err);
  Report r{kvtest::read_file(out_path), kvtest::read_file(err_path), rc};
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

Report report_of_bytes(const std::string& bytes) {
  const std::string path = kvtest::unique_temp_path("archive");
  kvtest::write_file(path, bytes);
  Report r = report_of(path);
  std::remove(path.c_str());
  return r;
}

std::string last_lines(const std::string& text, int n) {
  std::size_t at = text.size();
  for (int i = 0; i <= n && at != std::string::npos && at > 0; ++i) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

TEST(Ratio, SizesNearTwoToTheSixtyFourAreListedExactlyAndTotalsWrap) {
  const std::uint64_t big = (1ull << 63) + 5;
  const Report r = report_of_bytes(
      kvtest::container({{"big", 1, 0, big, 2, big, "xy"}, {"huge", 1, 0, big, big, 7, "z"}}));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("big                                      9223372036854775813 "
                       "9223372036854775813            2    0.0%    1 -\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("huge                                     9223372036854775813            7 "
                       "9223372036854775813  100.0%    1 -\n"),
            std::string::npos)
      << r.out;
  // 2 * (2^63 + 5) wraps to 10; the stored total 2^63 + 7 shows as a negative signed value.
  EXPECT_NE(r.out.find("2 entries (2 files)\ntotal original 10, blob -9223372036854775796, stored "
                       "-9223372036854775801, archive file "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(Ratio, ManyEntriesAndLongPathsAreAllListed) {
  std::vector<kvtest::TestEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    entries.push_back({name, 6, 0, 10, 4, 4, "abcd"});
  }
  entries.push_back({std::string(65535, 'p'), 6, 4, 2, 2, 1, "qq"});
  const Report r = report_of_bytes(kvtest::container(entries));
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("f2999" + std::string(35, ' ') +
                       "           10            4            4 "
                       "  40.0%    6 -\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(std::string(65535, 'p') + "            2            1            2  "
                                                 "100.0%    6 BCH\n"),
            std::string::npos);
  EXPECT_EQ(last_lines(r.out, 5).substr(0, 23), "3001 entries (3001 file");
  EXPECT_NE(r.out.find("total original 30002, blob 12001, stored 12002, archive file "),
            std::string::npos);
}

TEST(Ratio, ControlCharactersInStoredNamesAreShownEscaped) {
  // clang-format off
  const std::string hostile = std::string("\x1b]0;t\x07\x9b" "2J\xc2\x9b" "1m\r\0x", 16);
  // clang-format on
  const Report r = report_of_bytes(kvtest::container({{hostile, 6, 0, 4, 4, 4, "abcd"}}));
  ASSERT_EQ(r.rc, 0) << r.err;
  const std::string shown = "\\x1b]0;t\\x07\\x9b2J\\xc2\\x9b1m\\x0d\\x00x";
  EXPECT_NE(r.out.find("\n" + shown + std::string(40 - shown.size(), ' ') +
                       "            4            4            4  100.0%    6 -\n"),
            std::string::npos)
      << r.out;
  for (const char c : r.out) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7f)) << int(byte);
  }
}

TEST(Ratio, ErrorsKeepTheLinesAlreadyPrintedAndSkipTheTotals) {
  const std::string good = kvtest::container({{"ok", 6, 0, 1, 1, 1, "a"}}, false);
  struct Case {
    std::string tail;
    const char* err;
  } cases[] = {
      {std::string("\x05\x00", 2) + std::string(40, '\0'), "kvarc-wrap: truncated entry header\n"},
      {kvtest::entry_header({"abcdef", 0, 0, 0, 0, 0, ""}) + "abc",
       "kvarc-wrap: truncated entry path\n"},
  };
  for (const Case& c : cases) {
    const Report r = report_of_bytes(good + c.tail);
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find("\nok "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("entries"), std::string::npos) << r.out;
  }
}

TEST(Ratio, AFileThatCannotBeOpenedGivesTheSystemReasonAndTwo) {
  const Report r = report_of("no-such-dir-kvarcwrap/missing.kvarc");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err, "no-such-dir-kvarcwrap/missing.kvarc: No such file or directory\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace kvarcwrap
