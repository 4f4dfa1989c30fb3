// Archives written by kvarc 1.0.0, kept as they were: every later kvarc reads, repairs and
// extracts them. Their content is known by size and CRC-32 only, so no generator has to stay
// in step with them.

#include <gtest/gtest.h>

#include "kvarc/reader.hpp"
#include "tests/kvarc/support.hpp"

namespace {

using kvtest::kvarc_run;
using kvtest::Scratch;

struct Expected {
  const char* path;
  std::size_t size;
  std::uint32_t crc;
};

struct Fixture {
  const char* name;
  const char* top;
  std::vector<Expected> files;
  std::vector<const char*> directories;
};

const std::vector<Expected> kTreeFiles = {
    {"fixture/docs/readme.txt", 3000, 0xd6a90e57},
    {"fixture/empty", 0, 0},
    {"fixture/random.bin", 5000, 0xf7feff98},
    {"fixture/\xc3\xbcn\xc3\xaf.txt", 700, 0x80b03f64},
};

const std::vector<Fixture> kFixtures = {
    {"v1_0_0_tree_e4.kvarc",
     "fixture",
     kTreeFiles,
     {"fixture", "fixture/docs", "fixture/docs/empty dir"}},
    {"v1_0_0_tree_e0.kvarc",
     "fixture",
     kTreeFiles,
     {"fixture", "fixture/docs", "fixture/docs/empty dir"}},
    {"v1_0_0_members_e1.kvarc", "big", {{"big/lines.txt", 2730000, 0xcc98cc75}}, {"big"}},
};

std::string fixture_path(const char* name) { return std::string("fixtures/") + name; }

TEST(Fixtures, ArchivesOfTheFirstReleaseAreTestedAndExtractedWhole) {
  for (const Fixture& f : kFixtures) {
    const auto tested = kvarc_run({"-t", fixture_path(f.name)});
    EXPECT_EQ(tested.status, 0) << f.name << tested.err;
    EXPECT_EQ(tested.err, "") << f.name;
    Scratch s;
    const auto extracted = kvarc_run({"-d", fixture_path(f.name), kvtest::utf8(s / "out")});
    ASSERT_EQ(extracted.status, 0) << f.name << extracted.err;
    std::vector<std::string> names;
    for (const Expected& e : f.files) {
      names.push_back(e.path);
      const auto content = kvtest::read_bytes(s / "out" / kvtest::from_utf8(e.path));
      EXPECT_EQ(content.size(), e.size) << f.name << " " << e.path;
      EXPECT_EQ(kvarc::crc32(content), e.crc) << f.name << " " << e.path;
    }
    for (const char* d : f.directories) {
      names.push_back(d);
      EXPECT_TRUE(std::filesystem::is_directory(s / "out" / d)) << f.name << " " << d;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(kvtest::names_below(s / "out"), names) << f.name;
  }
}

TEST(Fixtures, ArchivesOfTheFirstReleaseListAsTheyDid) {
  const auto listed = kvarc_run({"-l", fixture_path("v1_0_0_tree_e4.kvarc")});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(
      listed.out,
      "drwxr-xr-x            0            0 2023-07-22 04:26 -6 e0 fixture\n"
      "drwxr-xr-x            0            0 2023-07-22 04:26 -6 e0 fixture/docs\n"
      "drwxr-xr-x            0            0 2023-07-22 04:26 -6 e0 fixture/docs/empty dir\n"
      "-rw-r--r--         3000          511 2023-11-13 22:13 -6 e4 fixture/docs/readme.txt\n"
      "-rw-------            0            0 2023-11-12 22:13 -6 e0 fixture/empty\n"
      "-rw-r--r--         5000         5229 2023-11-12 22:13 -6 e4 fixture/random.bin\n"
      "-rw-r--r--          700          204 2023-11-12 22:13 -6 e4 fixture/\xc3\xbcn\xc3\xaf.txt\n");
}

// Parity written by the first release repairs what it promised: 2E bits in every block.
TEST(Fixtures, ParityOfTheFirstReleaseStillRepairs) {
  Scratch s;
  auto bytes = kvtest::read_bytes(fixture_path("v1_0_0_tree_e4.kvarc"));
  std::uint64_t flipped = 0;
  kvarc::ArchiveReader reader(fixture_path("v1_0_0_tree_e4.kvarc"));
  while (auto r = reader.next()) {
    if (r->path != "fixture/random.bin") continue;
    for (std::uint64_t at = 0; at < r->header.blob; at += 1000, ++flipped)
      bytes[r->data_offset + at] ^= 0x10;
  }
  ASSERT_GT(flipped, 0u);
  kvtest::write_bytes(s / "bent.kvarc", bytes);
  const auto tested = kvarc_run({"-t", kvtest::utf8(s / "bent.kvarc")});
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(tested.err,
            "kvarc: fixture/random.bin: repaired " + std::to_string(flipped) + " bit errors\n");
}

}  // namespace
