// kvarc/bch_lfsr.hpp: the table-driven division by g(x), shared by the block and blob layers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvarc/bch.hpp"

namespace kvarc::bch {

// Number of 64-bit words a remainder of R bits occupies in a Register.
constexpr int register_words(int parity_bits) { return (parity_bits + 63) / 64; }

// Hot path: shifts `chains` independent remainders (W words each) through `rows` bytes each.
// Chain c reads the bytes first[c], first[c + stride], first[c + 2 * stride], ..., which is how
// an interleaved group deals its bytes to its blocks; independent chains let the processor
// overlap their table lookups. Eight bytes go in per step: the top 64 bits of the remainder
// plus the next 64 data bits, byte by byte through the slice table, plus the remainder shifted
// up by 64 bits. The last rows % 8 bytes take the textbook byte-wise step: the top byte of the
// remainder plus the next data byte selects that byte's contribution v(x) * x^R mod g(x).
template <int W, int Chains>
void shift_bytes(const Code& code, const std::uint8_t* first, std::size_t stride, std::size_t rows,
                 Register* remainders) {
  std::uint64_t r[Chains][W];
  for (int c = 0; c < Chains; ++c)
    for (int w = 0; w < W; ++w) r[c][w] = remainders[c][static_cast<std::size_t>(w)];
  const std::uint64_t* slice = code.slice_table.data();
  std::size_t row = 0;
  for (; row + 8 <= rows; row += 8, first += 8 * stride) {
    for (int c = 0; c < Chains; ++c) {
      const std::uint64_t top = r[c][0];
      for (int w = 0; w + 1 < W; ++w) r[c][w] = r[c][w + 1];
      r[c][W - 1] = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t v =
            ((top >> (56 - 8 * k)) & 0xFF) ^ first[k * stride + static_cast<std::size_t>(c)];
        const std::uint64_t* entry = slice + (k * 256 + v) * W;
        for (int w = 0; w < W; ++w) r[c][w] ^= entry[w];
      }
    }
  }
  const Register* table = code.byte_table.data();
  for (; row < rows; ++row, first += stride) {
    for (int c = 0; c < Chains; ++c) {
      const Register& step = table[(r[c][0] >> 56) ^ first[c]];
      for (int w = 0; w + 1 < W; ++w)
        r[c][w] = ((r[c][w] << 8) | (r[c][w + 1] >> 56)) ^ step[static_cast<std::size_t>(w)];
      r[c][W - 1] = (r[c][W - 1] << 8) ^ step[static_cast<std::size_t>(W - 1)];
    }
  }
  for (int c = 0; c < Chains; ++c)
    for (int w = 0; w < W; ++w) remainders[c][static_cast<std::size_t>(w)] = r[c][w];
}

// The same for any number of chains, in runs of four and then one at a time.
template <int W>
void shift_bytes_any(const Code& code, const std::uint8_t* first, std::size_t stride,
                     std::size_t rows, std::size_t chains, Register* remainders) {
  std::size_t c = 0;
  for (; c + 4 <= chains; c += 4) shift_bytes<W, 4>(code, first + c, stride, rows, remainders + c);
  for (; c < chains; ++c) shift_bytes<W, 1>(code, first + c, stride, rows, remainders + c);
}

// Dispatches on the register width of the code: one case for each width a Register holds, which
// make_code keeps every code within.
static_assert(register_words(kMaxParityBits) == 3, "a case below for each register width");
inline void shift_bytes_strided(const Code& code, const std::uint8_t* first, std::size_t stride,
                                std::size_t rows, std::size_t chains, Register* remainders) {
  switch (register_words(code.parity_bits)) {
    case 1:
      shift_bytes_any<1>(code, first, stride, rows, chains, remainders);
      break;
    case 2:
      shift_bytes_any<2>(code, first, stride, rows, chains, remainders);
      break;
    case 3:
      shift_bytes_any<3>(code, first, stride, rows, chains, remainders);
      break;
  }
}

}  // namespace kvarc::bch
