// The damage real media suffer, swept through the archiver: every byte of every record that
// is not data (file header, entry headers, paths, their parity, end record), sectors of 4 KiB
// lost anywhere, headers beyond repair, and scattered bit errors together with a lost sector.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "kvarc/lzip.hpp"
#include "kvarc/reader.hpp"
#include "tests/kvarc/support.hpp"

namespace {

using kvtest::kvarc_run;
using kvtest::Scratch;
namespace sfs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Byte ranges of the records around the data: the file header, each entry's header, path and
// header parity, the end record.
std::vector<std::pair<std::size_t, std::size_t>> record_ranges(const std::string& archive,
                                                               std::size_t covered) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges = {{0, kvarc::kFileHeaderBytes}};
  kvarc::ArchiveReader reader(archive);
  while (auto r = reader.next())
    ranges.emplace_back(
        std::size_t(r->data_offset - r->header_parity - r->path.size() - kvarc::kEntryHeaderBytes),
        std::size_t(r->data_offset));
  ranges.emplace_back(covered - kvarc::kEntryHeaderBytes, covered);
  return ranges;
}

// A small tree: three files, one of them empty, in a directory with a subdirectory.
void make_small_tree(const sfs::path& top) {
  sfs::create_directories(top / "sub");
  kvtest::write_bytes(top / "a.txt", kvtest::mixed_bytes(5000, 1));
  kvtest::write_bytes(top / "sub" / "b.bin", kvtest::random_bytes(3000, 2));
  kvtest::write_bytes(top / "sub" / "empty", {});
}

struct Outcome {
  kvtest::Run run;
  bool same = false;
};

Outcome extract(Scratch& s, const std::vector<std::uint8_t>& bytes, const std::string& name,
                const sfs::path& source) {
  kvtest::write_bytes(s / (name + ".kvarc"), bytes);
  Outcome o;
  o.run = kvarc_run({"-d", kvtest::utf8(s / (name + ".kvarc")), kvtest::utf8(s / name)});
  o.same = [&] {
    const auto want = kvtest::snapshot(source);
    const auto got = sfs::exists(s / name / source.filename())
                         ? kvtest::snapshot(s / name / source.filename())
                         : decltype(want){};
    if (want.size() != got.size()) return false;
    for (const auto& [path, node] : want) {
      const auto it = got.find(path);
      if (it == got.end() || it->second.content != node.content) return false;
    }
    return true;
  }();
  return o;
}

// Destroyed, every byte of the records comes back from the recovery record; with the record
// cut away, one flipped bit in any of them is repaired by the header's parity, or is the
// file header's or end record's one valid value, damaged.
TEST(DamageSweep, EveryByteOfEveryHeaderPathAndEndRecordIsRepaired) {
  Scratch s;
  make_small_tree(s / "tree");
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-6", "-e", "4", kvtest::utf8(s / "tree"), archive}).status, 0);
  const auto whole = kvtest::read_bytes(s / "a.kvarc");
  const std::size_t covered = kvtest::covered_bytes(whole);
  ASSERT_LT(covered, whole.size());
  const std::vector<std::uint8_t> bare(whole.begin(), whole.begin() + std::ptrdiff_t(covered));
  int cases = 0;
  for (const auto& [from, to] : record_ranges(archive, covered)) {
    for (std::size_t at = from; at < to; ++at, ++cases) {
      auto destroyed = whole;
      destroyed[at] ^= 0xFF;
      const Outcome rebuilt =
          extract(s, destroyed, std::string("r").append(std::to_string(at)), s / "tree");
      EXPECT_EQ(rebuilt.run.status, 0) << at << rebuilt.run.err;
      EXPECT_TRUE(rebuilt.same) << at;
      EXPECT_TRUE(contains(rebuilt.run.err, "rebuilt 1 damaged block of 4096 bytes") ||
                  contains(rebuilt.run.err, "bit errors in its header"))
          << at << rebuilt.run.err;
      auto flipped = bare;
      flipped[at] ^= std::uint8_t(1u << (at % 8));
      const Outcome repaired =
          extract(s, flipped, std::string("p").append(std::to_string(at)), s / "tree");
      EXPECT_EQ(repaired.run.status, 0) << at << repaired.run.err;
      EXPECT_TRUE(repaired.same) << at;
      EXPECT_TRUE(
          contains(repaired.run.err, "repaired 1 bit errors in its header") ||
          contains(repaired.run.err, "damaged end record") ||
          contains(repaired.run.err, "damaged archive header") ||
          repaired.run.err.empty())  // a bit of the header's own parity: the header is whole
          << at << repaired.run.err;
      sfs::remove_all(s / (std::string("r").append(std::to_string(at))));
      sfs::remove_all(s / (std::string("p").append(std::to_string(at))));
    }
  }
  EXPECT_GT(cases, 300);
}

// About 4 MiB of archive: many small entries and a large one of several members. Each sector
// of 4 KiB chosen (the first and last few, and a sample of the rest with a printed seed) is
// zeroed on its own, and every entry still comes out whole.
TEST(DamageSweep, AnyLostSectorOfFourKibIsRebuilt) {
  Scratch s;
  sfs::create_directories(s / "tree" / "many");
  for (int i = 0; i < 200; ++i)
    kvtest::write_bytes(s / "tree" / "many" / std::to_string(i),
                        kvtest::mixed_bytes(3000 + 37 * std::size_t(i), std::uint32_t(i)));
  kvtest::write_bytes(s / "tree" / "big.bin", kvtest::random_bytes(7u << 19, 7));
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-1", "-e", "4", kvtest::utf8(s / "tree"), archive}).status, 0);
  const auto whole = kvtest::read_bytes(s / "a.kvarc");
  const std::size_t sectors = (whole.size() + 4095) / 4096;
  ASSERT_GT(sectors, 900u);
  // KVARC_SWEEP_SEED repeats a run.
  const char* given = std::getenv("KVARC_SWEEP_SEED");
  const std::uint32_t seed = given ? std::uint32_t(std::stoul(given)) : std::random_device{}();
  std::cout << "sector sweep seed " << seed << "\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // The first sectors (file header, first entries), the one where the covered bytes end and the
  // recovery record's first and last ones, then a sample.
  const std::size_t covered = kvtest::covered_bytes(whole);
  std::vector<std::size_t> chosen = {
      0, 1, 2, (covered - 1) / 4096, (covered + 4095) / 4096, sectors - 2, sectors - 1};
  for (int i = 0; i < 60; ++i) chosen.push_back(rng() % sectors);
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const std::size_t sector = chosen[k];
    auto bytes = whole;
    const std::size_t end = std::min(bytes.size(), sector * 4096 + 4096);
    std::fill(bytes.begin() + std::ptrdiff_t(sector * 4096), bytes.begin() + std::ptrdiff_t(end),
              0);
    kvtest::write_bytes(s / "z.kvarc", bytes);
    if (k % 8 == 0) {
      const Outcome o = extract(s, bytes, std::string("out").append(std::to_string(k)), s / "tree");
      EXPECT_EQ(o.run.status, 0) << sector << o.run.err;
      EXPECT_TRUE(o.same) << sector;
      continue;
    }
    const auto tested = kvarc_run({"-t", kvtest::utf8(s / "z.kvarc")});
    EXPECT_EQ(tested.status, 0) << sector << tested.err;
    EXPECT_FALSE(contains(tested.err, "beyond repair")) << sector << tested.err;
  }
}

// A header destroyed beyond its parity and without the recovery record costs its entry alone
// (with the rest of its run, when small files share one): the reader goes on at the next
// header, names the damage, and every other entry comes out. Here a file of two members cuts
// the run, so a.txt's run holds a.txt alone.
TEST(DamageSweep, AHeaderBeyondRepairCostsOnlyItsEntry) {
  Scratch s;
  make_small_tree(s / "tree");
  kvtest::write_bytes(s / "tree" / "b-large.bin", kvtest::random_bytes(3u << 19, 8));
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-6", "-e", "2", kvtest::utf8(s / "tree"), archive}).status, 0);
  auto bytes = kvtest::read_bytes(s / "a.kvarc");
  bytes.resize(kvtest::covered_bytes(bytes));
  std::size_t header = 0;
  {
    kvarc::ArchiveReader reader(archive);
    while (auto r = reader.next())
      if (r->path == "tree/a.txt")
        header = std::size_t(r->data_offset - r->header_parity - r->path.size() - 80);
  }
  ASSERT_NE(header, 0u);
  std::fill(bytes.begin() + std::ptrdiff_t(header), bytes.begin() + std::ptrdiff_t(header + 60),
            0x55);
  kvtest::write_bytes(s / "d.kvarc", bytes);
  for (const char* mode : {"-l", "-t"}) {
    const auto r = kvarc_run({mode, kvtest::utf8(s / "d.kvarc")});
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_TRUE(contains(r.err, "damaged entry header at offset " + std::to_string(header)))
        << r.err;
  }
  const auto listed = kvarc_run({"-l", kvtest::utf8(s / "d.kvarc")});
  EXPECT_TRUE(contains(listed.out, "tree/sub/b.bin\n")) << listed.out;
  const auto extracted = kvarc_run({"-d", kvtest::utf8(s / "d.kvarc"), kvtest::utf8(s / "out")});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(kvtest::names_below(s / "out"),
            (std::vector<std::string>{"tree", "tree/b-large.bin", "tree/sub", "tree/sub/b.bin",
                                      "tree/sub/empty"}));
  EXPECT_TRUE(kvtest::read_bytes(s / "out" / "tree" / "b-large.bin") ==
              kvtest::read_bytes(s / "tree" / "b-large.bin"));
  EXPECT_TRUE(kvtest::read_bytes(s / "out" / "tree" / "sub" / "b.bin") ==
              kvtest::read_bytes(s / "tree" / "sub" / "b.bin"));
}

// The product code: bit errors all through one entry are the BCH parity's to repair, and a
// sector lost elsewhere at the same time is then the recovery record's one erasure.
TEST(DamageSweep, ScatteredBitErrorsAndALostSectorAreRepairedTogether) {
  Scratch s;
  sfs::create_directories(s / "tree");
  kvtest::write_bytes(s / "tree" / "a.bin", kvtest::random_bytes(400000, 3));
  kvtest::write_bytes(s / "tree" / "b.bin", kvtest::random_bytes(400000, 4));
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-0", "-e", "4", kvtest::utf8(s / "tree"), archive}).status, 0);
  auto bytes = kvtest::read_bytes(s / "a.kvarc");
  std::uint64_t flipped = 0;
  kvarc::ArchiveReader reader(archive);
  while (auto r = reader.next()) {
    if (r->path == "tree/a.bin")
      for (std::uint64_t at = 0; at < r->header.blob; at += 509, ++flipped)
        bytes[r->data_offset + at] ^= 0x08;
    if (r->path == "tree/b.bin")
      std::fill_n(bytes.begin() + std::ptrdiff_t((r->data_offset + 100000) / 4096 * 4096), 4096, 0);
  }
  const Outcome o = extract(s, bytes, "out", s / "tree");
  EXPECT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_TRUE(o.same);
  EXPECT_TRUE(contains(o.run.err, "rebuilt 1 damaged block of 4096 bytes")) << o.run.err;
  EXPECT_TRUE(
      contains(o.run.err, "tree/a.bin: repaired " + std::to_string(flipped) + " bit errors"))
      << o.run.err;
}

}  // namespace

namespace {

// Cut off within an entry of several members, an archive yields every entry before the cut and
// the members of that entry before it, in place, under the entry's name with ".damaged".
TEST(DamageSweep, ATruncatedArchiveYieldsEveryEntryAndMemberBeforeTheCut) {
  Scratch s;
  sfs::create_directories(s / "tree");
  kvtest::write_bytes(s / "tree" / "a.txt", kvtest::mixed_bytes(5000, 1));
  // Two members or more on any number of cores: their size follows the cores.
  constexpr std::size_t kSize = 6u << 20;
  kvtest::write_bytes(s / "tree" / "b.bin", kvtest::random_bytes(kSize, 2));
  const std::string archive = kvtest::utf8(s / "a.kvarc");
  ASSERT_EQ(kvarc_run({"-c", "-0", "-e", "4", kvtest::utf8(s / "tree"), archive}).status, 0);
  auto bytes = kvtest::read_bytes(s / "a.kvarc");
  // The cut falls in the middle of b.bin's last member: every member before it is intact.
  std::size_t cut = 0;
  std::size_t intact = 0;  // original bytes of the members before the last
  {
    kvarc::ArchiveReader reader(archive);
    while (auto r = reader.next()) {
      if (r->path != "tree/b.bin") continue;
      const std::uint64_t count = (kSize + r->header.member_bytes - 1) / r->header.member_bytes;
      const kvarc::BlobReader read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        std::copy_n(bytes.begin() + std::ptrdiff_t(r->data_offset + offset), out.size(),
                    out.begin());
        return true;
      };
      const auto sizes = kvarc::member_sizes(read, r->header.blob, count, true);
      ASSERT_TRUE(sizes.has_value());
      ASSERT_GE(sizes->size(), 2u);
      cut = std::size_t(r->data_offset + r->header.blob - sizes->back() / 2);
      intact = std::size_t(count - 1) * r->header.member_bytes;
    }
  }
  ASSERT_NE(cut, 0u);
  ASSERT_GT(intact, 0u);
  ASSERT_LT(intact, kSize);
  bytes.resize(cut);
  kvtest::write_bytes(s / "cut.kvarc", bytes);
  const auto r = kvarc_run({"-d", kvtest::utf8(s / "cut.kvarc"), kvtest::utf8(s / "out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "truncated")) << r.err;
  EXPECT_TRUE(contains(
      r.err, "kvarc: tree/b.bin.damaged: what is intact of it, with zeros for the lost bytes " +
                 std::to_string(intact) + " to " + std::to_string(kSize - 1) + "\n"))
      << r.err;
  EXPECT_TRUE(kvtest::read_bytes(s / "out" / "tree" / "a.txt") ==
              kvtest::read_bytes(s / "tree" / "a.txt"));
  const auto source = kvtest::read_bytes(s / "tree" / "b.bin");
  const auto salvaged = kvtest::read_bytes(s / "out" / "tree" / "b.bin.damaged");
  ASSERT_EQ(salvaged.size(), source.size());
  EXPECT_TRUE(
      std::equal(source.begin(), source.begin() + std::ptrdiff_t(intact), salvaged.begin()));
  EXPECT_TRUE(std::all_of(salvaged.begin() + std::ptrdiff_t(intact), salvaged.end(),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_FALSE(sfs::exists(s / "out" / "tree" / "b.bin"));
}

}  // namespace
