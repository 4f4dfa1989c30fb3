// The archiver as a whole, in process: round trips of generated trees, injected damage,
// truncation at every record boundary, and hand-made hostile archives.

#include <gtest/gtest.h>

#include "kvarc/reader.hpp"
#include "tests/kvarc/support.hpp"

namespace {

using kvtest::kvarc_run;
using kvtest::Scratch;
namespace sfs = std::filesystem;

std::vector<kvarc::EntryRecord> records_of(const std::string& archive) {
  kvarc::ArchiveReader reader(archive);
  std::vector<kvarc::EntryRecord> records;
  while (auto r = reader.next()) records.push_back(*r);
  return records;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct RoundTrip {
  int level;
  int parity_level;
};

class TreeRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(TreeRoundTrip, ExtractsTheSameTreeWithModesAndTimes) {
  Scratch s;
  const auto source = s / "tree";
  kvtest::make_tree(source);
  const std::string archive = kvtest::utf8(s / "tree.kvarc");
  const std::string level = {'-', char('0' + GetParam().level)};
  const std::string parity = std::to_string(GetParam().parity_level);
  const auto created = kvarc_run({"-c", level, "-e", parity, "-y", kvtest::utf8(source), archive});
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.err, "");
  const auto tested = kvarc_run({"-t", archive});
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(tested.err, "");
  const auto extracted = kvarc_run({"-d", "-y", archive, kvtest::utf8(s / "out")});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  kvtest::expect_same_tree(source, s / "out" / "tree");
  for (const auto& r : records_of(archive)) {
    const bool file_with_content = r.header.type == kvarc::EntryType::file && r.header.original > 0;
    EXPECT_EQ(r.header.level, GetParam().level) << r.path;
    EXPECT_EQ(r.header.parity_level, file_with_content ? GetParam().parity_level : 0) << r.path;
  }
}

INSTANTIATE_TEST_SUITE_P(LevelsAndEveryParityLevel, TreeRoundTrip,
                         testing::Values(RoundTrip{0, 0}, RoundTrip{1, 1}, RoundTrip{9, 2},
                                         RoundTrip{6, 3}, RoundTrip{3, 4}, RoundTrip{1, 5},
                                         RoundTrip{2, 6}, RoundTrip{0, 7}));

// One file of 64 MiB at a fast level: many members, decompressed on several threads and
// written in order, with parity repaired piece by piece.
TEST(Archive, ALargeFileRoundTripsThroughManyMembers) {
  Scratch s;
  const auto source = s / "big";
  std::filesystem::create_directories(source);
  kvtest::write_bytes(source / "big.bin", kvtest::mixed_bytes(64u << 20, 9));
  const std::string archive = kvtest::utf8(s / "big.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-0", "-e", "1", kvtest::utf8(source), archive}).status, 0);
  const auto records = records_of(archive);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_GE((records[1].header.original - 1) / records[1].header.member_bytes + 1, 2u);
  const auto extracted = kvarc_run({"-d", archive, kvtest::utf8(s / "out")});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_TRUE(kvtest::read_bytes(source / "big.bin") ==
              kvtest::read_bytes(s / "out" / "big" / "big.bin"));
}

TEST(Archive, ASingleFileIsStoredUnderItsOwnName) {
  Scratch s;
  kvtest::write_bytes(s / "one.txt", kvtest::mixed_bytes(5000, 1));
  const std::string archive = kvtest::utf8(s / "one.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-6", "-e", "0", kvtest::utf8(s / "one.txt"), archive}).status, 0);
  const auto records = records_of(archive);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].path, "one.txt");
  const auto listed = kvarc_run({"-l", archive});
  EXPECT_EQ(listed.status, 0);
  EXPECT_TRUE(contains(listed.out, " one.txt\n")) << listed.out;
}

TEST(Archive, NothingIsOverwrittenWithoutYes) {
  Scratch s;
  kvtest::write_bytes(s / "one.txt", kvtest::mixed_bytes(5000, 1));
  const std::string archive = kvtest::utf8(s / "one.kvarc");
  kvtest::write_bytes(s / "one.kvarc", kvtest::random_bytes(10, 1));
  const auto refused = kvarc_run({"-c", "-1", "-e", "0", kvtest::utf8(s / "one.txt"), archive});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "kvarc: " + archive + ": exists")) << refused.err;
  EXPECT_EQ(kvtest::read_bytes(s / "one.kvarc").size(), 10u);
  ASSERT_EQ(kvarc_run({"-c", "-1", "-e", "0", "-y", kvtest::utf8(s / "one.txt"), archive}).status,
            0);
  std::filesystem::create_directories(s / "out");
  kvtest::write_bytes(s / "out" / "one.txt", kvtest::random_bytes(3, 1));
  const auto kept = kvarc_run({"-d", archive, kvtest::utf8(s / "out")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_TRUE(contains(kept.err, "exists (use -y to overwrite)")) << kept.err;
  EXPECT_EQ(kvtest::read_bytes(s / "out" / "one.txt").size(), 3u);
  EXPECT_EQ(kvarc_run({"-d", "-y", archive, kvtest::utf8(s / "out")}).status, 0);
  EXPECT_EQ(kvtest::read_bytes(s / "out" / "one.txt").size(), 5000u);
  EXPECT_EQ(kvtest::names_below(s / "out"), std::vector<std::string>{"one.txt"});
}

TEST(Archive, AFailedCreateLeavesNoArchive) {
  Scratch s;
  const std::string archive = kvtest::utf8(s / "none.kvarc");
  const auto failed = kvarc_run({"-c", "-1", "-e", "0", kvtest::utf8(s / "missing"), archive});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(contains(failed.err, "kvarc: ")) << failed.err;
  EXPECT_EQ(kvtest::names_below(s.root()), std::vector<std::string>{});
}

// The archive gets the permissions of any new file in its folder (the umask on POSIX), not
// the owner-only ones its temporary name had while it was written.
TEST(Archive, ANewArchiveHasTheModeOfAnyNewFile) {
  Scratch s;
  kvtest::write_bytes(s / "one.txt", kvtest::mixed_bytes(5000, 1));
  const auto plain = sfs::status(s / "one.txt").permissions();
  const std::string archive = kvtest::utf8(s / "one.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-6", "-e", "4", "-y", kvtest::utf8(s / "one.txt"), archive}).status,
            0);
  EXPECT_EQ(sfs::status(s / "one.kvarc").permissions(), plain);
  // Replacing an archive gives it the same mode again.
  sfs::permissions(s / "one.kvarc", sfs::perms::owner_read | sfs::perms::owner_write);
  ASSERT_EQ(kvarc_run({"-c", "-1", "-e", "0", "-y", kvtest::utf8(s / "one.txt"), archive}).status,
            0);
  EXPECT_EQ(sfs::status(s / "one.kvarc").permissions(), plain);
}

TEST(CommandLine, UsageErrorsEndWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-x", "a"},
      {"-c", "a"},
      {"-c", "-10", "a", "b"},
      {"-c", "-e", "8", "a", "b"},
      {"-c", "-e", "a", "b"},
      {"-l"},
      {"-l", "-y", "a"},
      {"-t", "-6", "a"},
      {"-d", "a"},
      {"-d", "-e", "1", "a", "b"},
      {"--help", "x"},
      {"-c", "-6", "-e", "4", "-y", "src"},
      {"-c", "src", "-y"},
      {"-d", "-y", "a"},
  };
  for (const auto& args : cases) {
    const auto r = kvarc_run(args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(r.err.rfind("kvarc: ", 0), 0u) << r.err;
  }
  EXPECT_EQ(kvarc_run({"--version"}).out, "kvarc " KVARC_VERSION "\n");
  EXPECT_TRUE(contains(kvarc_run({"--help"}).out, "kvarc -d [-y] ARCHIVE DESTDIR"));
}

TEST(CommandLine, OperandsMayBeginWithADash) {
  Scratch s;
  kvtest::write_bytes(s / "-src", kvtest::mixed_bytes(100, 1));
  const std::string archive = kvtest::utf8(s / "-e");
  ASSERT_EQ(kvarc_run({"-c", "-1", "-e", "0", "-y", kvtest::utf8(s / "-src"), archive}).status, 0);
  EXPECT_EQ(kvarc_run({"-t", archive}).status, 0);
  EXPECT_EQ(records_of(archive).at(0).path, "-src");
}

// Damage of `bits_per_block` bits in every block of the first and the last full group of the
// blob (all of them for a blob of one or two groups): bytes k, k + 64, ... of a group belong to
// one block. Returns the number of bits flipped.
std::uint64_t flip_per_block(std::vector<std::uint8_t>& archive, const kvarc::EntryRecord& r,
                             int bits_per_block) {
  const std::uint64_t groups = r.header.blob / kvarc::bch::kGroupBytes;
  std::uint64_t flipped = 0;
  for (std::uint64_t g : {std::uint64_t(0), groups - 1}) {
    for (std::size_t block = 0; block < kvarc::bch::kInterleave; ++block)
      for (int k = 0; k < bits_per_block; ++k)
        archive[r.data_offset + g * kvarc::bch::kGroupBytes + block +
                kvarc::bch::kInterleave * std::size_t(k)] ^= std::uint8_t(1 << (k % 8));
    flipped += kvarc::bch::kInterleave * std::uint64_t(bits_per_block);
  }
  return flipped;
}

TEST(Damage, UpToTwoEBitsPerBlockAreRepairedAtEveryParityLevel) {
  Scratch s;
  std::filesystem::create_directories(s / "tree");
  kvtest::write_bytes(s / "tree" / "big.bin", kvtest::random_bytes(5u << 18, 6));  // two members
  kvtest::write_bytes(s / "tree" / "data.bin", kvtest::random_bytes(200000, 5));   // one member
  for (int e = 1; e <= 7; ++e) {
    const std::string archive = kvtest::utf8(s / "a.kvarc");
    ASSERT_EQ(
        kvarc_run({"-c", "-0", "-e", std::to_string(e), "-y", kvtest::utf8(s / "tree"), archive})
            .status,
        0);
    auto bytes = kvtest::read_bytes(s / "a.kvarc");
    std::string repaired;
    for (const auto& r : records_of(archive)) {
      if (r.header.type != kvarc::EntryType::file) continue;
      ASSERT_GE(r.header.blob / kvarc::bch::kGroupBytes, 2u);
      repaired += "kvarc: " + r.path + ": repaired " +
                  std::to_string(flip_per_block(bytes, r, 2 * e)) + " bit errors\n";
    }
    kvtest::write_bytes(s / "a.kvarc", bytes);
    const auto tested = kvarc_run({"-t", archive});
    EXPECT_EQ(tested.status, 0) << e << tested.err;
    EXPECT_EQ(tested.err, repaired) << e;
    std::filesystem::remove_all(s / "out");
    const auto extracted = kvarc_run({"-d", archive, kvtest::utf8(s / "out")});
    EXPECT_EQ(extracted.status, 0) << e;
    for (const char* name : {"big.bin", "data.bin"})
      EXPECT_TRUE(kvtest::read_bytes(s / "tree" / name) ==
                  kvtest::read_bytes(s / "out" / "tree" / name))
          << e << name;
  }
}

TEST(Damage, BeyondRepairTheEntryIsNamedAndTheOthersStillComeOut) {
  Scratch s;
  std::filesystem::create_directories(s / "tree");
  kvtest::write_bytes(s / "tree" / "a.txt", kvtest::mixed_bytes(3000, 1));
  // Large enough for three members or more on any number of cores: their size follows the cores.
  constexpr std::size_t kSize = 9u << 20;
  kvtest::write_bytes(s / "tree" / "b.bin", kvtest::random_bytes(kSize, 2));
  kvtest::write_bytes(s / "tree" / "c.txt", kvtest::mixed_bytes(3000, 3));
  kvtest::write_bytes(s / "tree" / "d.bin", kvtest::random_bytes(100000, 4));  // one member
  for (int e : {0, 2}) {
    const std::string archive = kvtest::utf8(s / "a.kvarc");
    ASSERT_EQ(
        kvarc_run({"-c", "-0", "-e", std::to_string(e), "-y", kvtest::utf8(s / "tree"), archive})
            .status,
        0);
    auto bytes = kvtest::read_bytes(s / "a.kvarc");
    bytes.resize(
        kvtest::covered_bytes(bytes));  // without the recovery record, which rebuilds four blocks
    std::size_t member = 0;
    for (const auto& r : records_of(archive)) {
      if (r.path == "tree/b.bin" || r.path == "tree/d.bin") flip_per_block(bytes, r, 2 * e + 3);
      if (r.path == "tree/b.bin") member = r.header.member_bytes;
    }
    const std::size_t members = (kSize + member - 1) / member;
    ASSERT_GE(members, 3u) << member;
    kvtest::write_bytes(s / "a.kvarc", bytes);
    const auto tested = kvarc_run({"-t", archive});
    EXPECT_EQ(tested.status, 1) << e;
    EXPECT_TRUE(contains(tested.err, "kvarc: tree/b.bin: damaged beyond repair\n")) << tested.err;
    EXPECT_TRUE(contains(tested.err, "kvarc: tree/d.bin: damaged beyond repair\n")) << tested.err;
    EXPECT_FALSE(contains(tested.err, "a.txt")) << tested.err;
    std::filesystem::remove_all(s / "out");
    const auto extracted = kvarc_run({"-d", archive, kvtest::utf8(s / "out")});
    EXPECT_EQ(extracted.status, 1);
    // b.bin's first and last members are damaged: the members between them come out in place,
    // under another name; d.bin's one member is lost.
    EXPECT_EQ(kvtest::names_below(s / "out"),
              (std::vector<std::string>{"tree", "tree/a.txt", "tree/b.bin.damaged", "tree/c.txt"}));
    const auto source = kvtest::read_bytes(s / "tree" / "b.bin");
    const auto salvaged = kvtest::read_bytes(s / "out" / "tree" / "b.bin.damaged");
    ASSERT_EQ(salvaged.size(), source.size());
    const std::size_t last = (members - 1) * member;
    EXPECT_TRUE(std::equal(salvaged.begin() + std::ptrdiff_t(member),
                           salvaged.begin() + std::ptrdiff_t(last),
                           source.begin() + std::ptrdiff_t(member)));
    EXPECT_TRUE(std::all_of(salvaged.begin(), salvaged.begin() + std::ptrdiff_t(member),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(salvaged.begin() + std::ptrdiff_t(last), salvaged.end(),
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(contains(
        extracted.err,
        "kvarc: tree/b.bin.damaged: what is intact of it, with zeros for the lost bytes 0 to " +
            std::to_string(member - 1) + ", " + std::to_string(last) + " to " +
            std::to_string(kSize - 1) + "\n"))
        << extracted.err;
  }
}

// Cut at any record boundary of the entries, an archive says it is truncated; cut inside its
// recovery record (the resilient layout's tail), it loses nothing and says so. The layout of
// 1.0.0 (parity level 0) has no recovery record: every cut there is truncation.
TEST(Damage, TruncationAtEveryRecordBoundaryIsReported) {
  Scratch s;
  kvtest::make_tree(s / "tree");
  for (const char* parity : {"0", "1"}) {
    const std::string archive = kvtest::utf8(s / "a.kvarc");
    ASSERT_EQ(kvarc_run({"-c", "-1", "-e", parity, "-y", kvtest::utf8(s / "tree"), archive}).status,
              0);
    const auto whole = kvtest::read_bytes(s / "a.kvarc");
    const std::size_t covered = kvtest::covered_bytes(whole);
    std::vector<std::size_t> cuts = {
        0, 1, 4, 5, 15, covered - 80, covered - 1, whole.size() - 80, whole.size() - 1};
    for (const auto& r : records_of(archive)) {
      const std::size_t header = std::size_t(r.data_offset - r.header_parity - r.path.size() - 80);
      const std::size_t end = std::size_t(r.data_offset - r.header_parity + r.header.stored);
      for (std::size_t at :
           {header, header + 1, header + 79, header + 80, header + 80 + r.path.size() - 1,
            std::size_t(r.data_offset), std::size_t(r.data_offset + r.header.blob),
            end - (r.header.stored ? 1 : 0)})
        cuts.push_back(at);
    }
    const std::string listing = kvarc_run({"-l", archive}).out;
    for (std::size_t cut : cuts) {
      kvtest::write_bytes(s / "cut.kvarc", std::span(whole).first(cut));
      const std::string cut_archive = kvtest::utf8(s / "cut.kvarc");
      for (const char* mode : {"-l", "-t"}) {
        const auto r = kvarc_run({mode, cut_archive});
        if (cut >= covered) {
          EXPECT_EQ(r.status, 0) << mode << " " << cut << r.err;
          EXPECT_TRUE(contains(r.err, "damaged recovery record")) << cut << r.err;
          if (std::string(mode) == "-l") {
            EXPECT_EQ(r.out, listing);
          }
          continue;
        }
        EXPECT_EQ(r.status, 1) << mode << " " << cut;
        EXPECT_TRUE(contains(r.err, "truncated") || contains(r.err, "not a kvarc archive"))
            << cut << r.err;
      }
    }
    kvtest::write_bytes(s / "long.kvarc", whole);
    std::ofstream(s / "long.kvarc", std::ios::binary | std::ios::app) << 'x';
    const auto longer = kvarc_run({"-t", kvtest::utf8(s / "long.kvarc")});
    EXPECT_EQ(longer.status, 1);
    EXPECT_TRUE(contains(longer.err, covered == whole.size() ? "data after the end record"
                                                             : "data after the recovery record"))
        << longer.err;
  }
}

// The end record repeats what the entries tell, so any one flipped bit in it, or one byte
// destroyed, is said once and costs nothing; more damage than that, or an end record that is
// not where the entries end, still fails.
TEST(Damage, ADamagedEndRecordAfterCompleteEntriesIsReportedButDoesNotFail) {
  Scratch s;
  kvtest::make_tree(s / "tree");
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-1", "-e", "4", kvtest::utf8(s / "tree"), archive}).status, 0);
  // Without its recovery record, which would rebuild the record instead.
  auto whole = kvtest::read_bytes(s / "a.kvarc");
  whole.resize(kvtest::covered_bytes(whole));
  kvtest::write_bytes(s / "a.kvarc", whole);
  const std::size_t end = whole.size() - 80;
  const std::string damaged = kvtest::utf8(s / "d.kvarc");
  const std::string note = "kvarc: " + damaged + ": damaged end record at offset " +
                           std::to_string(end) + " (ignored: the entries before it are complete)\n";
  // One flipped bit in every byte of it, each byte's bit at another place.
  for (std::size_t at = 0; at < 80; ++at) {
    auto bytes = whole;
    bytes[end + at] ^= std::uint8_t(1u << (at % 8));
    kvtest::write_bytes(s / "d.kvarc", bytes);
    const auto tested = kvarc_run({"-t", damaged});
    ASSERT_EQ(tested.status, 0) << at << tested.err;
    ASSERT_EQ(tested.err, note) << at;
  }
  // One byte destroyed: the path length (a header cut short, to a reader that stops at a path
  // length of 0), the entry count, the check.
  for (std::size_t at : {0u, 6u, 79u}) {
    auto bytes = whole;
    bytes[end + at] ^= 0xff;
    kvtest::write_bytes(s / "d.kvarc", bytes);
    // A destination of its own: the tree's read-only entries resist removal on Windows.
    const std::string out = "out" + std::to_string(at);
    const auto extracted = kvarc_run({"-d", damaged, kvtest::utf8(s / out)});
    EXPECT_EQ(extracted.status, 0) << at << extracted.err;
    EXPECT_EQ(extracted.err, note) << at;
    kvtest::expect_same_tree(s / "tree", s / out / "tree");
    const auto listed = kvarc_run({"-l", damaged});
    EXPECT_EQ(listed.status, 0) << at;
    EXPECT_EQ(listed.out, kvarc_run({"-l", archive}).out);
  }
  // Nine bits away the record may be anything: the reader cannot tell where the entries end.
  auto bytes = whole;
  bytes[end + 20] ^= 0xff;
  bytes[end + 40] ^= 0x01;
  kvtest::write_bytes(s / "d.kvarc", bytes);
  const auto tested = kvarc_run({"-t", damaged});
  EXPECT_EQ(tested.status, 1);
  EXPECT_TRUE(contains(tested.err, "damaged end record at offset " + std::to_string(end) + "\n"))
      << tested.err;
  // A sound end record must close the file; one found 80 bytes early is not the end.
  bytes = whole;
  bytes.insert(bytes.end() - 80, 80, 0);
  kvtest::write_bytes(s / "d.kvarc", bytes);
  EXPECT_EQ(kvarc_run({"-t", damaged}).status, 1);
}

struct Hostile {
  const char* name;
  std::vector<kvtest::HandEntry> entries;
  std::vector<std::string> extracted;  // what must be in the destination afterwards
  const char* message;                 // part of standard error
  int test_status = 1;                 // of -t, which writes nothing
  bool windows_only = false;
};

std::vector<std::uint8_t> some_text() { return kvtest::mixed_bytes(2000, 77); }

TEST(Hostile, ArchivesThatReachOutsideOrLieAreRefused) {
  using kvtest::HandEntry;
  const std::vector<Hostile> cases = {
      {"traversal", {{"../evil", some_text()}}, {}, "not extracted"},
      {"deep traversal",
       {{"top", {}, true}, {"top/../../evil", some_text()}},
       {"top"},
       "not extracted"},
      {"absolute path", {{"/tmp/kvarc-evil", some_text()}}, {}, "absolute path"},
      {"empty component", {{"a//b", some_text()}}, {}, "not extracted"},
      {"backslash traversal", {{"..\\evil", some_text()}}, {}, "not extracted", 1, true},
      {"drive letter", {{"C:/evil", some_text()}}, {}, "not extracted", 1, true},
      {"file as a parent",
       {{"top", some_text()}, {"top/x", some_text()}},
       {"top"},
       "is not a directory",
       0},
      {"huge original",
       {{"bomb", some_text(), false, 0,
         [](kvarc::EntryHeader& h) { h.original = std::uint64_t(1) << 62; }}},
       {},
       "bomb: damaged beyond repair"},
      {"original one short",
       {{"short", some_text(), false, 0,
         [](kvarc::EntryHeader& h) {
           --h.original;
           --h.member_bytes;
         }}},
       {},
       "short: damaged beyond repair"},
      {"huge stored",
       {{"big", some_text(), false, 0,
         [](kvarc::EntryHeader& h) { h.stored = h.blob = std::uint64_t(1) << 63; }}},
       {},
       "truncated archive"},
      {"wrong content check",
       {{"crc", some_text(), false, 0, [](kvarc::EntryHeader& h) { h.content_crc ^= 1; }},
        {"fine", some_text()}},
       {"fine"},
       "crc: damaged beyond repair"},
      {"broken lzip member",
       {{"broken", some_text(), false, 0, nullptr,
         [](std::vector<std::uint8_t>& b) { b[b.size() / 2] ^= 0xFF; }}},
       {},
       "broken: damaged beyond repair"},
      {"not lzip at all",
       {{"noise", some_text(), false, 0, nullptr,
         [](std::vector<std::uint8_t>& b) { b = kvtest::random_bytes(b.size(), 1); }}},
       {},
       "noise: damaged beyond repair"},
      {"member cut short",
       {{"cut", some_text(), false, 0, nullptr,
         [](std::vector<std::uint8_t>& b) {
           b.erase(b.end() - std::ptrdiff_t(std::min<std::size_t>(30, b.size())), b.end());
         }}},
       {},
       "cut: damaged beyond repair"},
      {"duplicate entry",
       {{"same", some_text()}, {"same", some_text()}},
       {"same"},
       "same: not extracted (collides with same)",
       0},
  };
  for (const Hostile& c : cases) {
    if (c.windows_only && !kvarc::fs::kWindowsNames) continue;
    Scratch s;
    kvtest::write_bytes(s / "h.kvarc", kvtest::hand_archive(c.entries));
    std::filesystem::create_directories(s / "d" / "dest");
    const auto tested = kvarc_run({"-t", kvtest::utf8(s / "h.kvarc")});
    EXPECT_EQ(tested.status, c.test_status) << c.name << tested.err;
    const auto r = kvarc_run({"-d", kvtest::utf8(s / "h.kvarc"), kvtest::utf8(s / "d" / "dest")});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_TRUE(contains(r.err, c.message)) << c.name << ": " << r.err;
    EXPECT_EQ(kvtest::names_below(s / "d" / "dest"), c.extracted) << c.name;
    EXPECT_EQ(kvtest::names_below(s / "d"), [&] {
      std::vector<std::string> inside = {"dest"};
      for (const std::string& n : c.extracted) inside.push_back("dest/" + n);
      return inside;
    }()) << c.name;
  }
}

TEST(Hostile, ControlCharactersInNamesReachNoTerminal) {
  Scratch s;
  kvtest::write_bytes(s / "h.kvarc",
                      kvtest::hand_archive({{"top/\x1b[2J\rname\x7f", some_text(), false, 0,
                                             [](kvarc::EntryHeader& h) { h.content_crc ^= 1; }}}));
  const auto listed = kvarc_run({"-l", kvtest::utf8(s / "h.kvarc")});
  EXPECT_EQ(listed.status, 0);
  EXPECT_TRUE(contains(listed.out, " top/\\x1b[2J\\x0dname\\x7f\n")) << listed.out;
  const auto tested = kvarc_run({"-t", kvtest::utf8(s / "h.kvarc")});
  EXPECT_EQ(tested.err.rfind("kvarc: top/\\x1b[2J\\x0dname\\x7f: ", 0), 0u) << tested.err;
  EXPECT_EQ(tested.err.find_first_of("\x1b\r\x7f"), std::string::npos) << tested.err;
}

// Its sizes are not used to find the next entry: the reader looks for the next header whose
// check holds.
TEST(Hostile, AWrongHeaderCheckStopsTheReaderBeforeItsSizes) {
  Scratch s;
  auto bytes = kvtest::hand_archive({{"a", some_text()}, {"b", some_text()}});
  bytes[16 + 6] ^= 1;  // the first entry's original size
  kvtest::write_bytes(s / "h.kvarc", bytes);
  const auto r = kvarc_run({"-d", kvtest::utf8(s / "h.kvarc"), kvtest::utf8(s / "dest")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "damaged entry header at offset 16")) << r.err;
  EXPECT_EQ(kvtest::names_below(s / "dest"), std::vector<std::string>{"b"});
}

}  // namespace

namespace {

// Links exist in these tests on the native build only: Wine's links are not Windows links.
TEST(Links, CreateSkipsLinksWithAMessage) {
  if (kvarc::fs::kWindowsNames) GTEST_SKIP() << "POSIX links";
  Scratch s;
  std::filesystem::create_directories(s / "tree" / "dir");
  std::filesystem::create_directories(s / "elsewhere");
  kvtest::write_bytes(s / "elsewhere" / "secret", kvtest::mixed_bytes(100, 1));
  kvtest::write_bytes(s / "tree" / "dir" / "real", kvtest::mixed_bytes(100, 2));
  std::filesystem::create_symlink(s / "elsewhere" / "secret", s / "tree" / "to-file");
  std::filesystem::create_directory_symlink(s / "elsewhere", s / "tree" / "dir" / "to-dir");
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  const auto r = kvarc_run({"-c", "-1", "-e", "0", kvtest::utf8(s / "tree"), archive});
  // Everything else is archived, and what was left out fails the run.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "kvarc: " + kvtest::utf8(s / "tree" / "to-file") +
                                  ": symbolic link not archived\n"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "to-dir: symbolic link not archived\n")) << r.err;
  std::vector<std::string> paths;
  for (const auto& rec : records_of(archive)) paths.push_back(rec.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"tree", "tree/dir", "tree/dir/real"}));
}

TEST(Links, ExtractionNeverWritesThroughALinkInTheDestination) {
  if (kvarc::fs::kWindowsNames) GTEST_SKIP() << "POSIX links";
  Scratch s;
  std::filesystem::create_directories(s / "outside");
  kvtest::write_bytes(s / "outside" / "victim", kvtest::mixed_bytes(10, 1));
  std::filesystem::create_directories(s / "dest" / "b");
  std::filesystem::create_directory_symlink(s / "outside", s / "dest" / "a");
  std::filesystem::create_symlink(s / "outside" / "victim", s / "dest" / "b" / "file");
  kvtest::write_bytes(s / "h.kvarc",
                      kvtest::hand_archive({{"a/victim", kvtest::mixed_bytes(500, 2)},
                                            {"a/new", kvtest::mixed_bytes(500, 3)},
                                            {"b/file", kvtest::mixed_bytes(500, 4)}}));
  const auto r = kvarc_run({"-d", "-y", kvtest::utf8(s / "h.kvarc"), kvtest::utf8(s / "dest")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "a/victim: not extracted")) << r.err;
  EXPECT_TRUE(contains(r.err, "a/new: not extracted")) << r.err;
  EXPECT_EQ(kvtest::names_below(s / "outside"), std::vector<std::string>{"victim"});
  EXPECT_EQ(kvtest::read_bytes(s / "outside" / "victim").size(), 10u);
  EXPECT_FALSE(std::filesystem::is_symlink(s / "dest" / "b" / "file"));
  EXPECT_EQ(kvtest::read_bytes(s / "dest" / "b" / "file").size(), 500u);
}

}  // namespace
