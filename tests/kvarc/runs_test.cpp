// Small files compressed together in runs, and stored members: round trips of trees whose runs
// are cut in every way, damage beyond repair inside a run, incompressible data.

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

std::string numbered(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

// One letter per entry with content, in the archive's order: r an entry of a run (R the last
// of its run), m an entry of its own with lzip members, s one with stored members among them.
std::string layout(const std::vector<kvarc::EntryRecord>& records) {
  std::string text;
  for (const auto& r : records) {
    const kvarc::EntryHeader& h = r.header;
    if (h.type == kvarc::EntryType::directory)
      text += 'd';
    else if (!h.original)
      text += 'e';
    else if (h.in_run)
      text += h.run_continues ? 'r' : 'R';
    else
      text += h.stored_members ? 's' : 'm';
  }
  return text;
}

struct TreeCase {
  const char* name;
  // Relative names (a trailing "/" makes a directory) and contents, created in this order;
  // the archive holds them in byte order of their names.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  const char* layout;  // of the archive, its top directory first
};

std::vector<std::uint8_t> text(std::size_t n, std::uint32_t seed) {
  return kvtest::mixed_bytes(n, seed);
}

std::vector<TreeCase> tree_cases() {
  const auto large = text(5u << 20, 9);  // beyond a member of a 5 MiB tree: several members
  return {
      {"a run at the archive's end",
       {{"a", text(3000, 1)}, {"b", text(200, 2)}, {"c", text(9000, 3)}},
       "drrR"},
      {"a run cut by a large file",
       {{"a", text(3000, 1)},
        {"b", text(2000, 2)},
        {"c", large},
        {"d", text(100, 4)},
        {"e", text(7000, 5)}},
       "drRmrR"},
      {"directories and empty files travel inside a run",
       {{"a", text(3000, 1)}, {"b/", {}}, {"b/x", text(500, 2)}, {"c", {}}, {"d", text(700, 3)}},
       "drdreR"},
      {"incompressible data is stored and cuts the run",
       {{"a", text(3000, 1)},
        {"b", text(2000, 2)},
        {"c", kvtest::random_bytes(20000, 3)},
        {"d", text(100, 4)},
        {"e", text(7000, 5)}},
       "drRsrR"},
      {"a lone small file is an entry of its own", {{"a", text(3000, 1)}, {"b", {}}}, "dme"},
      {"a large incompressible file is stored member by member",
       {{"a", text(3000, 1)}, {"z", kvtest::random_bytes(5u << 20, 6)}},
       "dms"},
  };
}

TEST(Runs, TreesRoundTripWhereverTheirRunsAreCut) {
  for (const TreeCase& c : tree_cases()) {
    for (const char* parity : {"0", "2"}) {
      Scratch s;
      const auto top = s / "tree";
      sfs::create_directories(top);
      int index = 0;
      for (const auto& [name, content] : c.files) {
        if (name.back() == '/') {
          sfs::create_directories(top / name);
        } else {
          kvtest::write_bytes(top / name, content);
          kvtest::set_time(top / name, index++);
        }
      }
      const std::string archive = kvtest::utf8(s / "a.kvarc");
      const auto created = kvarc_run({"-c", "-6", "-e", parity, kvtest::utf8(top), archive});
      ASSERT_EQ(created.status, 0) << c.name << created.err;
      EXPECT_EQ(layout(records_of(archive)), c.layout) << c.name;
      const auto tested = kvarc_run({"-t", archive});
      EXPECT_EQ(tested.status, 0) << c.name << tested.err;
      EXPECT_EQ(tested.err, "") << c.name;
      const auto extracted = kvarc_run({"-d", archive, kvtest::utf8(s / "out")});
      ASSERT_EQ(extracted.status, 0) << c.name << extracted.err;
      kvtest::expect_same_tree(top, s / "out" / "tree");
    }
  }
}

// A run costs more than a file alone only in the bytes that say where each file ends.
TEST(Runs, FilesThatShareTheirTextCostLessTogether) {
  Scratch s;
  sfs::create_directories(s / "tree");
  for (int i = 0; i < 40; ++i) kvtest::write_bytes(s / "tree" / numbered("f", i), text(4000, 11));
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-6", "-e", "0", kvtest::utf8(s / "tree"), archive}).status, 0);
  std::uint64_t blobs = 0;
  for (const auto& r : records_of(archive)) blobs += r.header.blob;
  const std::uint64_t one = kvarc::compress_member(6, text(4000, 11)).size();
  EXPECT_LT(blobs, one + 39 * 64);
}

// Entries of a run: `bad` gets more flipped bits than its parity repairs. The entries before
// it come out, it is damaged, the ones after it in its run are lost with it, and the run after
// the large file that cuts this one is untouched.
TEST(Runs, DamageBeyondRepairInARunCostsOnlyTheRestOfThatRun) {
  for (int e : {0, 1}) {
    Scratch s;
    const auto top = s / "tree";
    sfs::create_directories(top);
    for (int i = 1; i <= 6; ++i)
      kvtest::write_bytes(top / numbered("a", i), text(3000, std::uint32_t(i)));
    kvtest::write_bytes(top / "m-large", text(5u << 20, 7));
    for (int i = 1; i <= 3; ++i)
      kvtest::write_bytes(top / numbered("z", i), text(2000, std::uint32_t(20 + i)));
    const std::string archive = kvtest::utf8(s / "a.kvarc");
    ASSERT_EQ(kvarc_run({"-c", "-6", "-e", std::to_string(e), kvtest::utf8(top), archive}).status,
              0);
    const auto records = records_of(archive);
    ASSERT_EQ(layout(records), "drrrrrRmrrR");
    auto bytes = kvtest::read_bytes(s / "a.kvarc");
    // Without the recovery record, which rebuilds what the entry's parity cannot.
    bytes.resize(kvtest::covered_bytes(bytes));
    const auto& bad = records[3];  // tree/a3
    ASSERT_EQ(bad.path, "tree/a3");
    for (std::uint64_t at = 0; at < bad.header.blob; at += 7) bytes[bad.data_offset + at] ^= 0x24;
    kvtest::write_bytes(s / "bad.kvarc", bytes);
    const std::string damaged = kvtest::utf8(s / "bad.kvarc");
    const std::string expected_err =
        "kvarc: tree/a3: damaged beyond repair\n"
        "kvarc: tree/a4: lost (its run is damaged beyond repair at tree/a3)\n"
        "kvarc: tree/a5: lost (its run is damaged beyond repair at tree/a3)\n"
        "kvarc: tree/a6: lost (its run is damaged beyond repair at tree/a3)\n";
    const auto tested = kvarc_run({"-t", damaged});
    EXPECT_EQ(tested.status, 1) << e;
    EXPECT_EQ(tested.err, expected_err) << e;
    const auto extracted = kvarc_run({"-d", damaged, kvtest::utf8(s / "out")});
    EXPECT_EQ(extracted.status, 1) << e;
    EXPECT_EQ(extracted.err, expected_err) << e;
    EXPECT_EQ(kvtest::names_below(s / "out"),
              (std::vector<std::string>{"tree", "tree/a1", "tree/a2", "tree/m-large", "tree/z1",
                                        "tree/z2", "tree/z3"}));
    for (const char* name : {"a1", "a2", "m-large", "z1", "z2", "z3"})
      EXPECT_TRUE(kvtest::read_bytes(top / name) == kvtest::read_bytes(s / "out" / "tree" / name))
          << e << name;
  }
}

// A stored member is checked like an lzip one: a flipped bit that no parity repairs is found.
TEST(Runs, DamageToAStoredMemberIsFound) {
  Scratch s;
  sfs::create_directories(s / "tree");
  kvtest::write_bytes(s / "tree" / "noise", kvtest::random_bytes(300000, 4));
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-6", "-e", "0", kvtest::utf8(s / "tree"), archive}).status, 0);
  const auto records = records_of(archive);
  ASSERT_EQ(layout(records), "ds");
  EXPECT_EQ(records[1].header.blob, 300000 + kvarc::kStoredOverheadBytes);
  auto bytes = kvtest::read_bytes(s / "a.kvarc");
  bytes[records[1].data_offset + 150000] ^= 1;
  kvtest::write_bytes(s / "bad.kvarc", bytes);
  const auto tested = kvarc_run({"-t", kvtest::utf8(s / "bad.kvarc")});
  EXPECT_EQ(tested.status, 1);
  EXPECT_EQ(tested.err, "kvarc: tree/noise: damaged beyond repair\n");
}

}  // namespace
