// The blob layer: the archive's codes, one per parity level, and the interleaved layout of
// blocks and parity.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "kvarc/bch.hpp"
#include "kvarc/bch_lfsr.hpp"

namespace kvarc::bch {
namespace {

// One interleaved group: `blocks` blocks share `bytes` data bytes, byte k going to block
// k mod blocks as its data byte k / blocks; parity byte p of block j sits at p * blocks + j.
struct Group {
  std::size_t data_offset = 0;
  std::size_t bytes = 0;
  std::size_t blocks = 0;
  std::size_t parity_offset = 0;
};

Group group_at(std::size_t data_offset, std::size_t blob_size, std::size_t block_parity) {
  Group g;
  g.data_offset = data_offset;
  g.bytes = std::min(kGroupBytes, blob_size - data_offset);
  g.blocks = (g.bytes + kBlockBytes - 1) / kBlockBytes;
  g.parity_offset = data_offset / kBlockBytes * block_parity;
  return g;
}

// Data bytes of block j: every block gets bytes / blocks, the first bytes % blocks one more.
std::size_t block_length(const Group& g, std::size_t j) {
  return g.bytes / g.blocks + (j < g.bytes % g.blocks ? 1 : 0);
}

// The remainders of every block of the group. The blocks with one byte more take it last, as
// if the others had a zero byte in front, which does not change a remainder.
void group_remainders(const Code& code, std::span<const std::uint8_t> blob, const Group& g,
                      std::array<Register, kInterleave>& out) {
  out.fill(Register{});
  const std::uint8_t* first = blob.data() + g.data_offset;
  const std::size_t full_rows = g.bytes / g.blocks;
  shift_bytes_strided(code, first, g.blocks, full_rows, g.blocks, out.data());
  shift_bytes_strided(code, first + full_rows * g.blocks, g.blocks, 1, g.bytes % g.blocks,
                      out.data());
}

std::uint8_t register_byte(const Register& r, std::size_t p) {
  return static_cast<std::uint8_t>(r[p / 8] >> (56 - 8 * (p % 8)));
}

// The stored parity of block j as a register; bits past R in the last byte carry nothing.
Register stored_parity(const Code& code, std::span<const std::uint8_t> parity, const Group& g,
                       std::size_t j) {
  Register r{};
  for (std::size_t p = 0; p < code.parity_bytes; ++p)
    r[p / 8] |= std::uint64_t{parity[g.parity_offset + p * g.blocks + j]} << (56 - 8 * (p % 8));
  for (std::size_t w = 0; w < r.size(); ++w) {
    const int bits = std::clamp(code.parity_bits - 64 * static_cast<int>(w), 0, 64);
    r[w] &= bits == 0 ? 0 : ~std::uint64_t{0} << (64 - bits);
  }
  return r;
}

// Decodes block j from its syndrome register (computed remainder plus stored parity, which is
// the received word mod g(x)) and flips the bits found. False when beyond repair.
bool repair_block(const Code& code, const Register& syndrome_register, const Group& g,
                  std::size_t j, std::span<std::uint8_t> blob, std::span<std::uint8_t> parity,
                  std::uint64_t& bits_repaired) {
  const auto r = static_cast<std::uint32_t>(code.parity_bits);
  std::vector<std::uint8_t> remainder_bits(r, 0);
  for (std::uint32_t k = 0; k < r; ++k)
    remainder_bits[r - 1 - k] =
        static_cast<std::uint8_t>((syndrome_register[k / 64] >> (63 - k % 64)) & 1);
  const std::uint32_t data_bits = static_cast<std::uint32_t>(block_length(g, j) * 8);
  const auto positions = locate_errors(code, syndromes(code, remainder_bits), data_bits + r);
  if (!positions) return false;
  for (const std::uint32_t degree : *positions) {
    if (degree < r) {
      const std::uint32_t k = r - 1 - degree;
      parity[g.parity_offset + k / 8 * g.blocks + j] ^= static_cast<std::uint8_t>(0x80 >> (k % 8));
    } else {
      const std::uint32_t k = data_bits - 1 - (degree - r);
      blob[g.data_offset + k / 8 * g.blocks + j] ^= static_cast<std::uint8_t>(0x80 >> (k % 8));
    }
  }
  bits_repaired += positions->size();
  return true;
}

void check_sizes(int level, std::size_t blob_size, std::size_t parity_bytes) {
  if (parity_bytes != parity_size(level, blob_size))
    throw std::invalid_argument("parity span does not match the blob's size");
}

}  // namespace

const Code& code_for_level(int level) {
  static const std::array<Code, kMaxLevel> codes = [] {
    std::array<Code, kMaxLevel> all;
    for (int l = 1; l <= kMaxLevel; ++l)
      all[static_cast<std::size_t>(l - 1)] = make_code(kFieldBits, kFieldPolynomial, 2 * l);
    return all;
  }();
  if (level < 1 || level > kMaxLevel)
    throw std::invalid_argument("parity level must be 1 to " + std::to_string(kMaxLevel));
  return codes[static_cast<std::size_t>(level - 1)];
}

std::size_t block_parity_bytes(int level) {
  if (level == 0) return 0;
  return code_for_level(level).parity_bytes;
}

std::size_t parity_size(int level, std::uint64_t blob_size) {
  const std::uint64_t blocks = (blob_size + kBlockBytes - 1) / kBlockBytes;
  return static_cast<std::size_t>(blocks * block_parity_bytes(level));
}

void protect(int level, std::span<const std::uint8_t> blob, std::span<std::uint8_t> parity) {
  check_sizes(level, blob.size(), parity.size());
  if (level == 0) return;
  const Code& code = code_for_level(level);
  std::array<Register, kInterleave> remainders;
  for (std::size_t offset = 0; offset < blob.size(); offset += kGroupBytes) {
    const Group g = group_at(offset, blob.size(), code.parity_bytes);
    group_remainders(code, blob, g, remainders);
    for (std::size_t p = 0; p < code.parity_bytes; ++p)
      for (std::size_t j = 0; j < g.blocks; ++j)
        parity[g.parity_offset + p * g.blocks + j] = register_byte(remainders[j], p);
  }
}

RepairResult repair(int level, std::span<std::uint8_t> blob, std::span<std::uint8_t> parity) {
  check_sizes(level, blob.size(), parity.size());
  RepairResult result;
  if (level == 0) return result;
  const Code& code = code_for_level(level);
  std::array<Register, kInterleave> remainders;
  for (std::size_t offset = 0; offset < blob.size(); offset += kGroupBytes) {
    const Group g = group_at(offset, blob.size(), code.parity_bytes);
    group_remainders(code, blob, g, remainders);
    for (std::size_t j = 0; j < g.blocks; ++j) {
      Register received = stored_parity(code, parity, g, j);
      bool clean = true;
      for (std::size_t w = 0; w < received.size(); ++w) {
        received[w] ^= remainders[j][w];
        clean = clean && received[w] == 0;
      }
      if (!clean && !repair_block(code, received, g, j, blob, parity, result.bits_repaired))
        ++result.blocks_beyond_repair;
    }
  }
  return result;
}

}  // namespace kvarc::bch
