// Archives written by kvarc 1.0.0 (tests/kvarc/fixtures/1.0.0, one per parity level 0, 1, 4,
// 7, all of one small tree) stay readable, and their parity still repairs them.

#include <gtest/gtest.h>

#include "kvarc/reader.hpp"
#include "tests/kvarc/support.hpp"

namespace {

using kvtest::kvarc_run;
using kvtest::Scratch;

// The tree the fixtures hold, as the script that made them wrote it; lines.txt is two members.
std::map<std::string, std::vector<std::uint8_t>> fixture_files() {
  // These loops must reproduce the archived content byte for byte. Each line is 27 bytes plus the
  // digits of i, so the whole comes to 1268890 bytes.
  std::string lines;
  for (int i = 0; i < 40000; ++i) lines += "line " + std::to_string(i) + " of the 1.0.0 fixture\n";
  std::vector<std::uint8_t> small(3000);
  // The cast wraps at 256: i = 36 gives 255, i = 37 gives 6.
  for (std::size_t i = 0; i < small.size(); ++i) small[i] = std::uint8_t(i * 7 + 3);
  return {{"tree/lines.txt", std::vector<std::uint8_t>(lines.begin(), lines.end())},
          {"tree/small.bin", small},
          {"tree/empty", {}},
          {"tree/dir/note.txt", {'n', 'o', 't', 'e', '\n'}}};
}

// Compared in this order with what names_below returns. tree/dir/inner has no content in
// fixture_files(), so only this list checks it.
const std::vector<std::string> kNames = {
    "tree",       "tree/dir",       "tree/dir/inner", "tree/dir/note.txt",
    "tree/empty", "tree/lines.txt", "tree/small.bin"};

// The path is relative, so the tests depend on the working directory.
std::string fixture(int parity_level) {
  return "fixtures/1.0.0/e" + std::to_string(parity_level) + ".kvarc";
}

void expect_fixture_tree(const std::filesystem::path& out) {
  EXPECT_EQ(kvtest::names_below(out), kNames);
  for (const auto& [name, content] : fixture_files())
    EXPECT_TRUE(kvtest::read_bytes(out / kvtest::from_utf8(name)) == content) << name;
  // The time has to come from the archive; a file just extracted would otherwise carry the current
  // time.
  EXPECT_EQ(kvarc::fs::status(kvtest::utf8(out / "tree" / "lines.txt"))->mtime_seconds, 1700000000);
}

TEST(Compat, ArchivesOf100AreListedTestedAndExtracted) {
  for (int e : {0, 1, 4, 7}) {
    Scratch s;
    const auto listed = kvarc_run({"-l", fixture(e)});
    EXPECT_EQ(listed.status, 0) << e << listed.err;
    // For e = 4 this looks for " -6 e4 tree/lines.txt" and a newline, which ties level and path to
    // one line.
    EXPECT_NE(listed.out.find(" -6 e" + std::to_string(e) + " tree/lines.txt\n"), std::string::npos)
        << listed.out;
    const auto tested = kvarc_run({"-t", fixture(e)});
    EXPECT_EQ(tested.status, 0) << e << tested.err;
    // An undamaged archive must not report any repairs.
    EXPECT_EQ(tested.err, "");
    const auto extracted = kvarc_run({"-d", fixture(e), kvtest::utf8(s / "out")});
    EXPECT_EQ(extracted.status, 0) << e << extracted.err;
    expect_fixture_tree(s / "out");
  }
}

TEST(Compat, TheParityOfArchivesOf100StillRepairsThem) {
  for (int e : {1, 4, 7}) {
    Scratch s;
    auto bytes = kvtest::read_bytes(fixture(e));
    // The reader walks the fixture itself, while the flips go into the copy in bytes.
    kvarc::ArchiveReader reader(fixture(e));
    std::uint64_t flipped = 0;
    while (auto r = reader.next()) {
      if (r->path != "tree/lines.txt") continue;
      // One bit flips at blob offsets 0, 509, 1018 and so on, and flipped counts them for the
      // message expected below.
      for (std::uint64_t at = 0; at < r->header.blob; at += 509, ++flipped)
        bytes[r->data_offset + at] ^= 0x10;
    }
    // Fails if the entry was not found, or its blob is 10180 bytes or less, since hardly anything
    // would then be damaged.
    ASSERT_GT(flipped, 20u);
    kvtest::write_bytes(s / "bent.kvarc", bytes);
    const auto tested = kvarc_run({"-t", kvtest::utf8(s / "bent.kvarc")});
    EXPECT_EQ(tested.status, 0) << e << tested.err;
    // The exact match demands that every flip is counted and nothing else is reported.
    EXPECT_EQ(tested.err,
              "kvarc: tree/lines.txt: repaired " + std::to_string(flipped) + " bit errors\n");
    const auto extracted =
        kvarc_run({"-d", kvtest::utf8(s / "bent.kvarc"), kvtest::utf8(s / "out")});
    EXPECT_EQ(extracted.status, 0) << e << extracted.err;
    expect_fixture_tree(s / "out");
  }
}

}  // namespace
