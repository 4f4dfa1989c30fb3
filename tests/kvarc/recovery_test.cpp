// The recovery record on its own functions: the shape each level's overhead cap leaves room
// for, and what a shape promises against lost 4 KiB sectors, kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>

#include "kvarc/recovery.hpp"
#include "tests/kvarc/support.hpp"

namespace {

namespace rec = kvarc::recovery;
using kvtest::Scratch;

constexpr std::uint64_t kBchBytes[] = {0, 4, 7, 10, 13, 17, 20, 23};  // per block of 512

std::uint64_t cost(const rec::Layout& l, std::uint64_t parity) {
  return l.record_at() + l.record_bytes() - l.covered + parity;
}

// Archives from 20 KB to 64 GiB at every level, their entries' parity the level's BCH share
// with and without the parity of many small headers on top: the record and that parity stay
// within the cap and leave less room than one more parity block per stripe, unless the level's
// least record does not fit, which is then what is written (kLeastParityPerLevel blocks per
// level, or no more than the data blocks, or one per stripe that the field's length needs).
// Any such shape reads back.
TEST(RecoveryShape, EveryLevelAndSizeStaysWithinItsCapAndUsesTheRoom) {
  const std::uint64_t sizes[] = {20000, 1u << 20, 8456787, 18715554, 1ull << 30, 64ull << 30};
  int within = 0;
  for (int level = 1; level <= 7; ++level) {
    for (const std::uint64_t base : sizes) {
      for (const std::uint64_t headers : {std::uint64_t(0), base / 1500}) {
        const std::uint64_t parity = (base + 511) / 512 * kBchBytes[level] + headers * 7;
        const std::uint64_t covered = base + parity;
        const rec::Layout l = rec::plan(covered, parity, level);
        SCOPED_TRACE("level " + std::to_string(level) + " size " + std::to_string(base) +
                     " headers " + std::to_string(headers));
        const std::uint64_t allowed = base * rec::overhead_cap(level) / 100000;
        EXPECT_LE(l.parity_per_stripe, rec::kMaxParityPerStripe);
        EXPECT_LE(l.parity_blocks(), l.data_blocks);
        EXPECT_GE(l.parity_blocks(), 1u);
        // A stripe's codeword holds at most 65535 blocks, data and parity.
        const std::uint64_t longest = 65535 - rec::kMaxParityPerStripe;
        const std::uint32_t fewest = std::uint32_t((l.data_blocks + longest - 1) / longest);
        const std::uint32_t least = std::min<std::uint32_t>(
            rec::kLeastParityPerLevel * std::uint32_t(level), l.data_blocks);
        const rec::Layout least_shape = rec::shape(covered, level, least);
        if (cost(least_shape, parity) > allowed) {
          EXPECT_EQ(l.parity_blocks(), least_shape.parity_blocks());
        } else {
          ++within;
          EXPECT_GE(l.parity_blocks(), least_shape.parity_blocks());
          EXPECT_LE(cost(l, parity), allowed);
          EXPECT_LT(allowed - cost(l, parity), (l.stripes + 1) * (rec::kBlockBytes + 4));
          // As few stripes as the parity blocks need.
          EXPECT_EQ(l.stripes, std::max<std::uint32_t>(
                                   fewest, (l.parity_blocks() + rec::kMaxParityPerStripe - 1) /
                                               rec::kMaxParityPerStripe));
        }
        const auto header = rec::encode_header(l);
        const auto read = rec::decode_header(header);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->stripes, l.stripes);
        EXPECT_EQ(read->parity_per_stripe, l.parity_per_stripe);
        EXPECT_EQ(read->covered, covered);
      }
    }
  }
  // Level 4 is held at 3.3 %: its cap is the smallest that is not 1.3 times the BCH share.
  EXPECT_EQ(rec::overhead_cap(4), 3300u);
  EXPECT_GT(within, 30);
}

// A header is taken in any shape the layout's rules allow, and in no other.
TEST(RecoveryShape, AnyConsistentShapeIsReadAndNoOther) {
  struct Case {
    std::uint64_t covered;
    std::uint32_t data_blocks, stripes, parity;
    bool read;
  };
  const Case cases[] = {
      {409600, 100, 1, 1, true},    {409600, 100, 1, 100, true}, {409600, 100, 4, 25, true},
      {409600, 100, 7, 3, true},    {409600, 100, 100, 1, true}, {409600, 99, 1, 1, false},
      {409600, 100, 0, 1, false},   {409600, 100, 1, 0, false},  {409600, 100, 101, 1, false},
      {409600, 100, 1, 101, false}, {409600, 100, 3, 34, false}, {409601, 101, 1, 1, true},
  };
  for (const Case& c : cases) {
    rec::Layout l;
    l.level = 4;
    l.covered = c.covered;
    l.data_blocks = c.data_blocks;
    l.stripes = c.stripes;
    l.parity_per_stripe = c.parity;
    EXPECT_EQ(rec::decode_header(rec::encode_header(l)).has_value(), c.read)
        << c.data_blocks << " " << c.stripes << " " << c.parity;
  }
}

struct Damaged {
  std::uint32_t rebuilt = 0;
  bool all_back = true;  // every lost data block came back as it was
};

// Zeroes the given sectors of the archive (data blocks below layout.data_blocks, parity blocks
// after them) and rebuilds what the record can.
Damaged lose(Scratch& s, const std::vector<std::uint8_t>& archive, const rec::Layout& l,
             const std::vector<std::uint32_t>& sectors) {
  std::vector<std::uint8_t> bytes = archive;
  const std::uint64_t parity_at = l.record_at() + l.record_bytes() - rec::kHeaderBytes -
                                  std::uint64_t(l.parity_blocks()) * rec::kBlockBytes;
  for (const std::uint32_t b : sectors) {
    const std::uint64_t at = b < l.data_blocks
                                 ? std::uint64_t(b) * rec::kBlockBytes
                                 : parity_at + std::uint64_t(b - l.data_blocks) * rec::kBlockBytes;
    EXPECT_EQ(at % rec::kBlockBytes, 0u);
    std::fill_n(bytes.begin() + std::ptrdiff_t(at),
                std::min<std::uint64_t>(rec::kBlockBytes, bytes.size() - at), 0);
  }
  const auto path = kvtest::utf8(s / "damaged");
  std::filesystem::remove(s / "damaged");
  kvtest::write_bytes(s / "damaged", bytes);
  kvarc::fs::File file = kvarc::fs::File::open_read(path);
  const rec::Checks checks = rec::check(file, bytes.size(), l, 3);
  for (const std::uint32_t b : sectors) EXPECT_TRUE(checks.lost[b]) << b;
  const rec::BlockSource data = [&](std::uint32_t i) {
    return rec::read_data_block(file, bytes.size(), l, i);
  };
  const rec::Repair repair = rec::rebuild(file, bytes.size(), l, checks, checks.lost, data, 3);
  Damaged d;
  d.rebuilt = repair.rebuilt;
  for (const std::uint32_t b : sectors) {
    if (b >= l.data_blocks) continue;
    const auto it = repair.blocks.find(b);
    const std::uint64_t at = std::uint64_t(b) * rec::kBlockBytes;
    const auto from = archive.begin() + std::ptrdiff_t(at);
    std::vector<std::uint8_t> want(
        from, from + std::ptrdiff_t(std::min<std::uint64_t>(rec::kBlockBytes, l.covered - at)));
    want.resize(rec::kBlockBytes, 0);  // the last block, padded
    d.all_back = d.all_back && it != repair.blocks.end() && it->second == want;
  }
  return d;
}

// For shapes of one stripe and of several: any parity_per_stripe sectors lost at random among
// the data and parity blocks, and a stretch of stripes * parity_per_stripe data blocks, are
// rebuilt; one more in a stripe than its parity is not.
TEST(RecoveryRepair, AnyLostSectorsUpToTheShapesPromiseAreRebuilt) {
  struct Case {
    std::uint64_t covered;
    std::uint32_t parity_blocks;  // as asked of shape(); stripes follow
  };
  const Case cases[] = {{300000, 1}, {300000, 8}, {2000001, 32}, {2000001, 45}, {800000, 150}};
  const char* given = std::getenv("KVARC_SWEEP_SEED");
  const std::uint32_t seed = given ? std::uint32_t(std::stoul(given)) : std::random_device{}();
  std::cout << "lost sectors seed " << seed << "\n";
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  for (const Case& c : cases) {
    Scratch s;
    const rec::Layout l = rec::shape(c.covered, 4, c.parity_blocks);
    SCOPED_TRACE(std::to_string(l.data_blocks) + " blocks, " + std::to_string(l.stripes) + " x " +
                 std::to_string(l.parity_per_stripe));
    const std::string path = kvtest::utf8(s / "a");
    {
      std::optional<kvarc::fs::File> file =
          kvarc::fs::File::create_new(path, kvarc::fs::Access::owner_only);
      ASSERT_TRUE(file.has_value());
      file->write_at(0, kvtest::random_bytes(std::size_t(c.covered), std::uint32_t(c.covered)));
      rec::write_record(*file, l, 4);
      file->close();
    }
    const std::vector<std::uint8_t> archive = kvtest::read_bytes(s / "a");
    ASSERT_EQ(archive.size(), l.record_at() + l.record_bytes());
    const std::uint32_t blocks = l.data_blocks + l.parity_blocks();
    for (int round = 0; round < 4; ++round) {
      std::vector<std::uint32_t> all(blocks);
      for (std::uint32_t i = 0; i < blocks; ++i) all[i] = i;
      std::shuffle(all.begin(), all.end(), rng);
      all.resize(l.parity_per_stripe);
      std::sort(all.begin(), all.end());
      const Damaged d = lose(s, archive, l, all);
      EXPECT_TRUE(d.all_back) << "round " << round;
    }
    const std::uint32_t stretch = std::min(l.data_blocks, l.parity_blocks());
    const std::uint32_t start = std::uint32_t(rng() % (l.data_blocks - stretch + 1));
    std::vector<std::uint32_t> run(stretch);
    for (std::uint32_t i = 0; i < stretch; ++i) run[i] = start + i;
    const Damaged whole_run = lose(s, archive, l, run);
    EXPECT_TRUE(whole_run.all_back);
    EXPECT_EQ(whole_run.rebuilt, stretch);
    // One block more than its parity in stripe 0: none of that stripe's is rebuilt.
    std::vector<std::uint32_t> over;
    for (std::uint32_t i = 0; i <= l.parity_per_stripe; ++i) over.push_back(i * l.stripes);
    EXPECT_EQ(lose(s, archive, l, over).rebuilt, 0u);
  }
}

}  // namespace
