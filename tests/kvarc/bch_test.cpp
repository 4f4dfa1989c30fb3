#include "kvarc/bch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

namespace {

using namespace kvarc;
using namespace kvarc::bch;
using gf::Element;

std::vector<std::uint8_t> random_bytes(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// Coefficients of a polynomial given as an integer, bit i for x^i.
std::vector<std::uint8_t> poly_bits(std::uint64_t value, std::size_t size) {
  std::vector<std::uint8_t> bits(size);
  for (std::size_t i = 0; i < size; ++i) bits[i] = static_cast<std::uint8_t>((value >> i) & 1);
  return bits;
}

// Message bits of whole bytes, bit 7 of byte 0 the highest coefficient.
std::vector<std::uint8_t> message_of(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> bits(bytes.size() * 8);
  for (std::size_t i = 0; i < bits.size(); ++i)
    bits[bits.size() - 1 - i] = static_cast<std::uint8_t>((bytes[i / 8] >> (7 - i % 8)) & 1);
  return bits;
}

// One bit of a blob or its parity.
struct BitRef {
  bool in_parity = false;
  std::size_t byte = 0;
  std::uint8_t mask = 0;
};

// The layout, written out independently of the codec: every block's codeword bits from the
// highest coefficient down (data bits, then the R parity bits).
std::vector<std::vector<BitRef>> block_bits(int level, std::size_t blob_size) {
  const Code& code = code_for_level(level);
  std::vector<std::vector<BitRef>> blocks;
  for (std::size_t start = 0; start < blob_size; start += kGroupBytes) {
    const std::size_t bytes = std::min(kGroupBytes, blob_size - start);
    const std::size_t count = (bytes + kBlockBytes - 1) / kBlockBytes;
    const std::size_t parity_start = start / kBlockBytes * code.parity_bytes;
    for (std::size_t j = 0; j < count; ++j) {
      std::vector<BitRef> bits;
      for (std::size_t k = j; k < bytes; k += count)
        for (int b = 0; b < 8; ++b)
          bits.push_back({false, start + k, static_cast<std::uint8_t>(0x80 >> b)});
      for (int q = 0; q < code.parity_bits; ++q)
        bits.push_back({true, parity_start + static_cast<std::size_t>(q / 8) * count + j,
                        static_cast<std::uint8_t>(0x80 >> (q % 8))});
      blocks.push_back(std::move(bits));
    }
  }
  return blocks;
}

struct Protected {
  std::vector<std::uint8_t> blob;
  std::vector<std::uint8_t> parity;

  std::uint8_t& at(const BitRef& bit) { return bit.in_parity ? parity[bit.byte] : blob[bit.byte]; }
  void flip(const BitRef& bit) { at(bit) ^= bit.mask; }
};

Protected make_protected(int level, std::size_t size, std::mt19937& rng) {
  Protected p{random_bytes(size, rng), std::vector<std::uint8_t>(parity_size(level, size))};
  protect(level, p.blob, p.parity);
  return p;
}

// Flips `count` distinct random bits of one block's codeword.
void flip_random(Protected& p, const std::vector<BitRef>& block, std::size_t count,
                 std::mt19937& rng) {
  std::vector<std::size_t> order(block.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i = 0; i < count; ++i) p.flip(block[order[i]]);
}

gf::Field gf16() { return gf::make_field(4, 0x13); }

// --- the field ---

TEST(Field, PowersOfAlphaFollowThePrimitivePolynomial) {
  const gf::Field f = gf16();
  // x^4 = x + 1 in GF(16): the textbook table of powers.
  const std::vector<Element> powers{1, 2, 4, 8, 3, 6, 12, 11, 5, 10, 7, 14, 15, 13, 9};
  for (std::size_t i = 0; i < powers.size(); ++i) EXPECT_EQ(f.exp[i], powers[i]) << "alpha^" << i;
  EXPECT_EQ(gf::alpha_pow(f, -1), 9);
  EXPECT_EQ(gf::alpha_pow(f, 15), 1);
}

TEST(Field, EveryNonZeroElementOfTheArchiveFieldHasAnInverse) {
  const gf::Field f = gf::make_field(kFieldBits, kFieldPolynomial);
  ASSERT_EQ(f.order, 8191u);
  for (std::uint32_t a = 1; a <= f.order; ++a)
    ASSERT_EQ(gf::mul(f, static_cast<Element>(a), gf::inverse(f, static_cast<Element>(a))), 1) << a;
}

TEST(Field, PolynomialsThatAreNotPrimitiveAreRefused) {
  EXPECT_THROW(gf::make_field(4, 0x1F), std::invalid_argument);  // x^4+x^3+x^2+x+1: order 5
  EXPECT_THROW(gf::make_field(4, 0x12), std::invalid_argument);  // divisible by x
  EXPECT_THROW(gf::make_field(4, 0x0B), std::invalid_argument);  // degree 3
}

// --- the generator polynomial ---

struct TextbookCode {
  int m;
  std::uint32_t field_polynomial;
  int t;
  std::uint64_t generator;  // bit i for x^i
};

// The (15,11), (15,7), (15,5), (31,21) and (31,16) codes: generators 23, 721, 2467, 3551 and
// 107657 in the octal of the usual tables.
constexpr TextbookCode kTextbookCodes[] = {
    {4, 0x13, 1, 023},   {4, 0x13, 2, 0721},    {4, 0x13, 3, 02467},
    {5, 0x25, 2, 03551}, {5, 0x25, 3, 0107657},
};

TEST(Generator, MatchesTheTextbookCodes) {
  for (const auto& c : kTextbookCodes) {
    const Code code = make_code(c.m, c.field_polynomial, c.t);
    const int degree = 63 - __builtin_clzll(c.generator);
    EXPECT_EQ(code.generator, poly_bits(c.generator, static_cast<std::size_t>(degree) + 1))
        << "m " << c.m << " t " << c.t;
    EXPECT_EQ(code.parity_bits, degree);
  }
}

TEST(Generator, ArchiveCodesHaveTheRootsAlpha1To2tAndDegree13t) {
  const std::vector<std::size_t> expected_bytes{4, 7, 10, 13, 17, 20, 23};
  for (int level = 1; level <= kMaxLevel; ++level) {
    const Code& code = code_for_level(level);
    EXPECT_EQ(code.t, 2 * level);
    EXPECT_EQ(code.parity_bits, 13 * code.t);
    EXPECT_EQ(block_parity_bytes(level), expected_bytes[static_cast<std::size_t>(level - 1)]);
    const std::vector<Element> at_roots = syndromes(code, code.generator);
    for (std::size_t i = 0; i < at_roots.size(); ++i)
      EXPECT_EQ(at_roots[i], 0) << "level " << level << " g(alpha^" << i + 1 << ")";
  }
}

TEST(Generator, CodesBeyondTheRegisterOrTheFieldAreRefused) {
  EXPECT_THROW(make_code(13, kFieldPolynomial, 15), std::invalid_argument);  // 195 parity bits
  EXPECT_THROW(make_code(4, 0x13, 8), std::invalid_argument);
  EXPECT_THROW(make_code(4, 0x13, 0), std::invalid_argument);
}

// --- encoding ---

TEST(Encode, SingleMessageBitGivesXToTheRModG) {
  // (15,7): x^8 mod g(x) = x^7 + x^6 + x^4 + 1, so the codeword is 1 + x^4 + x^6 + x^7 + x^8.
  const Code code = make_code(4, 0x13, 2);
  const std::vector<std::uint8_t> message{1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(encode_bits(code, message), poly_bits(0x1D1, 15));
}

TEST(Encode, CodewordsAreSystematicAndHaveNoSyndrome) {
  std::mt19937 rng(1);
  for (const auto& c : kTextbookCodes) {
    const Code code = make_code(c.m, c.field_polynomial, c.t);
    const std::size_t k = code.field.order - static_cast<std::size_t>(code.parity_bits);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<std::uint8_t> message(k);
      for (auto& bit : message) bit = static_cast<std::uint8_t>(rng() & 1);
      const std::vector<std::uint8_t> codeword = encode_bits(code, message);
      ASSERT_EQ(codeword.size(), code.field.order);
      EXPECT_TRUE(std::equal(message.begin(), message.end(), codeword.begin() + code.parity_bits));
      for (const Element s : syndromes(code, codeword)) EXPECT_EQ(s, 0);
    }
  }
}

TEST(Encode, TableDrivenRemainderEqualsTheBitSerialDivision) {
  std::mt19937 rng(2);
  for (int level = 1; level <= kMaxLevel; ++level) {
    const Code& code = code_for_level(level);
    for (const std::size_t length : {1u, 3u, 64u, 512u}) {
      const std::vector<std::uint8_t> data = random_bytes(length, rng);
      const std::vector<std::uint8_t> codeword = encode_bits(code, message_of(data));
      const Register r = remainder(code, data);
      for (std::size_t k = 0; k < kMaxParityBits; ++k) {
        const auto bit = static_cast<std::uint8_t>((r[k / 64] >> (63 - k % 64)) & 1);
        const auto parity_bits = static_cast<std::size_t>(code.parity_bits);
        const std::uint8_t expected = k < parity_bits ? codeword[parity_bits - 1 - k] : 0;
        ASSERT_EQ(bit, expected) << "level " << level << " length " << length << " bit " << k;
      }
    }
  }
}

// --- the decoding steps on the textbook example: (15,5), r(x) = x^3 + x^5 + x^12 ---

TEST(Decode, TextbookExampleSyndromesLocatorAndRoots) {
  const Code code = make_code(4, 0x13, 3);
  const gf::Field& f = code.field;
  std::vector<std::uint8_t> received(15, 0);
  received[3] = received[5] = received[12] = 1;

  const std::vector<Element> s = syndromes(code, received);
  EXPECT_EQ(s, (std::vector<Element>{1, 1, f.exp[10], 1, f.exp[10], f.exp[5]}));

  const std::vector<Element> locator = berlekamp_massey(f, s);
  EXPECT_EQ(locator, (std::vector<Element>{1, 1, 0, f.exp[5]}));

  EXPECT_EQ(chien_search(f, locator, 15), (std::vector<std::uint32_t>{3, 5, 12}));
  EXPECT_EQ(decode(code, received), std::optional<std::size_t>{3});
  EXPECT_EQ(received, std::vector<std::uint8_t>(15, 0));
}

TEST(Decode, ChienSearchRefusesLocatorsWithoutEnoughRootsInRange) {
  const gf::Field f = gf16();
  // (1 + alpha x)^2 = 1 + alpha^2 x^2 has one root twice.
  EXPECT_FALSE(chien_search(f, std::vector<Element>{1, 0, f.exp[2]}, 15));
  // 1 + alpha^10 x locates an error at position 10, outside a code shortened to 8 bits.
  EXPECT_FALSE(chien_search(f, std::vector<Element>{1, f.exp[10]}, 8));
  EXPECT_EQ(chien_search(f, std::vector<Element>{1, f.exp[10]}, 11),
            (std::vector<std::uint32_t>{10}));
  // x^2 + x + 1 is irreducible over GF(2) but splits in GF(16): roots alpha^5 and alpha^10.
  EXPECT_EQ(chien_search(f, std::vector<Element>{1, 1, 1}, 15),
            (std::vector<std::uint32_t>{5, 10}));
}

TEST(Decode, SyndromesThatNoBinaryWordHasAreRefused) {
  const Code code = make_code(4, 0x13, 3);
  const gf::Field& f = code.field;
  // alpha, 0, 0, ... comes from a register of length 1 without taps: a locator of degree 0,
  // no roots to find, and yet the syndromes are not zero.
  const std::vector<Element> s{f.exp[1], 0, 0, 0, 0, 0};
  EXPECT_EQ(berlekamp_massey(f, s), (std::vector<Element>{1}));
  EXPECT_FALSE(locate_errors(code, s, 15));
  const std::vector<Element> single{f.exp[1], f.exp[2], f.exp[3], f.exp[4], f.exp[5], f.exp[6]};
  EXPECT_EQ(locate_errors(code, single, 15), (std::vector<std::uint32_t>{1}));
}

// Every error pattern of weight w on every codeword (the code is linear, so on the zero word
// for w > t): up to t errors are corrected exactly; beyond, the decoder either gives up and
// leaves the word alone or lands on a codeword within t of what it received.
void check_all_patterns(const Code& code, std::size_t max_weight) {
  const std::size_t n = code.field.order;
  const std::size_t k = n - static_cast<std::size_t>(code.parity_bits);
  for (std::size_t weight = 1; weight <= max_weight; ++weight) {
    std::vector<std::uint8_t> select(n, 0);
    std::fill(select.end() - static_cast<std::ptrdiff_t>(weight), select.end(), 1);
    do {
      if (weight <= static_cast<std::size_t>(code.t)) {
        for (std::uint32_t m = 0; m < (1u << k); ++m) {
          const std::vector<std::uint8_t> codeword = encode_bits(code, poly_bits(m, k));
          std::vector<std::uint8_t> received = codeword;
          for (std::size_t i = 0; i < n; ++i) received[i] ^= select[i];
          ASSERT_EQ(decode(code, received), std::optional<std::size_t>{weight});
          ASSERT_EQ(received, codeword);
        }
      } else {
        std::vector<std::uint8_t> received = select;
        const auto flipped = decode(code, received);
        if (!flipped) {
          ASSERT_EQ(received, select);
        } else {
          ASSERT_LE(*flipped, static_cast<std::size_t>(code.t));
          for (const Element s : syndromes(code, received)) ASSERT_EQ(s, 0);
        }
      }
    } while (std::next_permutation(select.begin(), select.end()));
  }
}

TEST(Decode, EveryPatternOnTheFifteenSevenCode) { check_all_patterns(make_code(4, 0x13, 2), 5); }

TEST(Decode, EveryPatternOnTheFifteenFiveCode) { check_all_patterns(make_code(4, 0x13, 3), 6); }

// --- the archive's blocks ---

constexpr std::size_t kSizes[] = {
    1, 300, 512, 513, kGroupBytes - 1, kGroupBytes + 1, 2 * kGroupBytes + 5000};

TEST(Protect, ParityIsEachBlocksRemainderInTheDocumentedLayout) {
  std::mt19937 rng(3);
  for (const int level : {1, 4, 7}) {
    const Code& code = code_for_level(level);
    for (const std::size_t size : {std::size_t{1000}, kGroupBytes + 1000}) {
      Protected p = make_protected(level, size, rng);
      const auto blocks = block_bits(level, size);
      ASSERT_EQ(blocks.size(), (size + kBlockBytes - 1) / kBlockBytes);
      for (const std::size_t j : {std::size_t{0}, std::size_t{1}, blocks.size() - 1}) {
        const auto& bits = blocks[j];
        const std::size_t data_bits = bits.size() - static_cast<std::size_t>(code.parity_bits);
        std::vector<std::uint8_t> message(data_bits);
        for (std::size_t i = 0; i < data_bits; ++i)
          message[data_bits - 1 - i] = (p.at(bits[i]) & bits[i].mask) ? 1 : 0;
        const std::vector<std::uint8_t> codeword = encode_bits(code, message);
        for (std::size_t q = 0; q < static_cast<std::size_t>(code.parity_bits); ++q)
          ASSERT_EQ((p.at(bits[data_bits + q]) & bits[data_bits + q].mask) ? 1 : 0,
                    codeword[static_cast<std::size_t>(code.parity_bits) - 1 - q])
              << "level " << level << " size " << size << " block " << j << " parity bit " << q;
      }
      // The bits past R in each block's last parity byte are written as zero.
      const int pad = static_cast<int>(code.parity_bytes * 8) - code.parity_bits;
      const std::size_t blocks_in_last = blocks.size() - (size / kGroupBytes) * kInterleave;
      const std::size_t last_row = parity_size(level, size) - blocks_in_last;
      for (std::size_t j = 0; j < blocks_in_last; ++j)
        EXPECT_EQ(p.parity[last_row + j] & ((1 << pad) - 1), 0);
    }
  }
}

TEST(Repair, UndamagedBlobsNeedNothing) {
  std::mt19937 rng(4);
  for (int level = 1; level <= kMaxLevel; ++level)
    for (const std::size_t size : kSizes) {
      Protected p = make_protected(level, size, rng);
      const Protected original = p;
      const RepairResult r = repair(level, p.blob, p.parity);
      EXPECT_EQ(r.bits_repaired, 0u);
      EXPECT_EQ(r.blocks_beyond_repair, 0u);
      EXPECT_EQ(p.blob, original.blob);
      EXPECT_EQ(p.parity, original.parity);
    }
}

TEST(Repair, TwoEBitsInEveryBlockDataAndParityAreRepaired) {
  std::mt19937 rng(5);
  for (int level = 1; level <= kMaxLevel; ++level)
    for (const std::size_t size : kSizes) {
      Protected p = make_protected(level, size, rng);
      const Protected original = p;
      const auto blocks = block_bits(level, size);
      for (const auto& block : blocks)
        flip_random(p, block, static_cast<std::size_t>(2 * level), rng);
      const RepairResult r = repair(level, p.blob, p.parity);
      EXPECT_EQ(r.bits_repaired, blocks.size() * static_cast<std::size_t>(2 * level))
          << "level " << level << " size " << size;
      EXPECT_EQ(r.blocks_beyond_repair, 0u);
      EXPECT_EQ(p.blob, original.blob);
      EXPECT_EQ(p.parity, original.parity);
    }
}

TEST(Repair, PaddingBitsOfTheLastParityByteAreIgnored) {
  std::mt19937 rng(11);
  for (const int level : {1, 2, 3, 5, 6, 7}) {
    const Code& code = code_for_level(level);
    const int pad = static_cast<int>(code.parity_bytes * 8) - code.parity_bits;
    ASSERT_GT(pad, 0);
    Protected p = make_protected(level, 2 * kBlockBytes, rng);
    // Two blocks: the last parity row holds the last byte of each.
    const std::size_t last_row = p.parity.size() - 2;
    p.parity[last_row] ^= static_cast<std::uint8_t>((1 << pad) - 1);
    p.parity[last_row + 1] ^= 1;
    const Protected damaged = p;
    const RepairResult r = repair(level, p.blob, p.parity);
    EXPECT_EQ(r.bits_repaired, 0u) << "level " << level;
    EXPECT_EQ(r.blocks_beyond_repair, 0u);
    EXPECT_EQ(p.parity, damaged.parity);
  }
}

TEST(Repair, OneBitMoreThanTwoEIsReportedAndTheBlockLeftAlone) {
  std::mt19937 rng(6);
  // From level 4 up, a wrong correction of t + 1 errors is far too rare to meet here.
  for (int level = 4; level <= kMaxLevel; ++level)
    for (int trial = 0; trial < 10; ++trial) {
      Protected p = make_protected(level, 3 * kBlockBytes, rng);
      const Protected original = p;
      const auto blocks = block_bits(level, p.blob.size());
      flip_random(p, blocks[1], static_cast<std::size_t>(2 * level + 1), rng);
      flip_random(p, blocks[2], 1, rng);
      Protected expected = original;
      for (const BitRef& bit : blocks[1]) expected.at(bit) = p.at(bit);
      const RepairResult r = repair(level, p.blob, p.parity);
      EXPECT_EQ(r.blocks_beyond_repair, 1u) << "level " << level;
      EXPECT_EQ(r.bits_repaired, 1u);
      EXPECT_EQ(p.blob, expected.blob);
      EXPECT_EQ(p.parity, expected.parity);
    }
}

TEST(Repair, RandomGarbageNeverCrashesAndASecondPassFindsNothingNew) {
  std::mt19937 rng(7);
  for (int level = 1; level <= kMaxLevel; ++level) {
    const std::size_t size = kGroupBytes + 3000;
    std::vector<std::uint8_t> blob = random_bytes(size, rng);
    std::vector<std::uint8_t> parity = random_bytes(parity_size(level, size), rng);
    const std::size_t blocks = (size + kBlockBytes - 1) / kBlockBytes;
    const RepairResult first = repair(level, blob, parity);
    EXPECT_LE(first.blocks_beyond_repair, blocks);
    EXPECT_LE(first.bits_repaired, (blocks - first.blocks_beyond_repair) * 2 * level);
    const RepairResult second = repair(level, blob, parity);
    EXPECT_EQ(second.bits_repaired, 0u);
    EXPECT_EQ(second.blocks_beyond_repair, first.blocks_beyond_repair);
  }
}

struct Burst {
  bool in_parity;
  std::size_t offset;
  std::size_t length;
};

// A whole destroyed run of kInterleave bytes puts one byte into each block of a group, or
// into two neighbouring groups. The blob's last group (777 bytes) has only two blocks.
constexpr Burst kBursts[] = {
    {false, 0, kInterleave},
    {false, 1000, kInterleave},
    {false, kGroupBytes - 30, kInterleave},
    {false, 2 * kGroupBytes - 30, 32},
    {false, 2 * kGroupBytes + 100, 2},
    {true, 0, kInterleave},
    {true, 500, kInterleave},
};

TEST(Repair, BurstsOfAGroupsWidthAreRepairedFromLevelFour) {
  std::mt19937 rng(8);
  for (const int level : {4, 5, 7})
    for (const Burst& burst : kBursts) {
      Protected p = make_protected(level, 2 * kGroupBytes + 777, rng);
      const Protected original = p;
      auto& target = burst.in_parity ? p.parity : p.blob;
      for (std::size_t i = 0; i < burst.length; ++i)
        target[burst.offset + i] = static_cast<std::uint8_t>(~target[burst.offset + i]);
      const RepairResult r = repair(level, p.blob, p.parity);
      EXPECT_EQ(r.blocks_beyond_repair, 0u) << "level " << level << " offset " << burst.offset;
      EXPECT_EQ(r.bits_repaired, 8 * burst.length);
      EXPECT_EQ(p.blob, original.blob);
      EXPECT_EQ(p.parity, original.parity);
    }
}

TEST(Repair, ABurstOneByteLongerThanTheGroupIsBeyondLevelFour) {
  std::mt19937 rng(9);
  Protected p = make_protected(4, kGroupBytes, rng);
  for (std::size_t i = 100; i < 100 + kInterleave + 1; ++i)
    p.blob[i] = static_cast<std::uint8_t>(~p.blob[i]);
  const RepairResult r = repair(4, p.blob, p.parity);
  EXPECT_EQ(r.blocks_beyond_repair, 1u);
  EXPECT_EQ(r.bits_repaired, 8 * kInterleave - 8);
}

TEST(Ranges, PiecesCutAtGroupMultiplesGiveTheWholeBlobsParityAndRepair) {
  std::mt19937 rng(10);
  for (const int level : {2, 4, 7}) {
    const std::size_t size = 3 * kGroupBytes + 1234;
    Protected whole = make_protected(level, size, rng);
    std::vector<std::uint8_t> pieced(whole.parity.size());
    const std::size_t cuts[] = {0, kGroupBytes, 3 * kGroupBytes, size};
    auto piece = [&](std::vector<std::uint8_t>& bytes, std::size_t i) {
      return std::span(bytes).subspan(cuts[i], cuts[i + 1] - cuts[i]);
    };
    auto parity_piece = [&](std::vector<std::uint8_t>& bytes, std::size_t i) {
      const std::size_t from = parity_size(level, cuts[i]);
      return std::span(bytes).subspan(from, parity_size(level, cuts[i + 1]) - from);
    };
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i)
      protect(level, piece(whole.blob, i), parity_piece(pieced, i));
    EXPECT_EQ(pieced, whole.parity) << "level " << level;

    const auto blocks = block_bits(level, size);
    for (std::size_t b = 0; b < blocks.size(); b += 3)
      flip_random(whole, blocks[b], static_cast<std::size_t>(2 * level), rng);
    flip_random(whole, blocks[1], static_cast<std::size_t>(2 * level + 1), rng);
    Protected split = whole;
    const RepairResult at_once = repair(level, whole.blob, whole.parity);
    RepairResult summed;
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
      const RepairResult r = repair(level, piece(split.blob, i), parity_piece(split.parity, i));
      summed.bits_repaired += r.bits_repaired;
      summed.blocks_beyond_repair += r.blocks_beyond_repair;
    }
    EXPECT_EQ(summed.bits_repaired, at_once.bits_repaired);
    EXPECT_EQ(summed.blocks_beyond_repair, at_once.blocks_beyond_repair);
    EXPECT_EQ(split.blob, whole.blob);
    EXPECT_EQ(split.parity, whole.parity);
  }
}

TEST(Levels, LevelZeroHasNoParityAndOtherLevelsAreRefused) {
  std::vector<std::uint8_t> blob(1000, 0x5A);
  std::vector<std::uint8_t> none;
  EXPECT_EQ(parity_size(0, blob.size()), 0u);
  EXPECT_NO_THROW(protect(0, blob, none));
  const RepairResult r = repair(0, blob, none);
  EXPECT_EQ(r.bits_repaired + r.blocks_beyond_repair, 0u);
  EXPECT_EQ(parity_size(4, 0), 0u);
  EXPECT_EQ(parity_size(4, 1025), 3 * 13u);
  for (const int level : {-1, 8}) EXPECT_THROW(parity_size(level, 10), std::invalid_argument);
  EXPECT_THROW(code_for_level(0), std::invalid_argument);
}

TEST(Levels, AParitySpanOfTheWrongSizeIsRefused) {
  std::vector<std::uint8_t> blob(1000, 1);
  std::vector<std::uint8_t> parity(parity_size(4, blob.size()) - 1);
  EXPECT_THROW(protect(4, blob, parity), std::invalid_argument);
  EXPECT_THROW(repair(4, blob, parity), std::invalid_argument);
}

}  // namespace
