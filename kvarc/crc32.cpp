#include "kvarc/crc32.hpp"

#include <array>

namespace kvarc {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Eight tables: table[k][v] is the CRC register after byte v followed by k zero bytes, so the
// hot loop consumes eight bytes per step.
constexpr std::array<std::array<std::uint32_t, 256>, 8> make_tables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    std::uint32_t r = v;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
    tables[0][v] = r;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t v = 0; v < 256; ++v)
      tables[k][v] = (tables[k - 1][v] >> 8) ^ tables[0][tables[k - 1][v] & 0xFF];
  return tables;
}

constexpr auto kTables = make_tables();

// Product of two polynomials modulo the CRC polynomial, in the reflected representation where
// bit 31 is the coefficient of x^0.
std::uint32_t multiply_mod(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t mask = 1u << 31; mask != 0; mask >>= 1) {
    if (a & mask) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the CRC polynomial, by repeated squaring.
std::uint32_t x_to_bytes(std::uint64_t bytes) {
  std::uint32_t result = 1u << 31;  // x^0
  std::uint32_t power = 1u << 23;   // x^8, one byte
  for (; bytes != 0; bytes >>= 1) {
    if (bytes & 1) result = multiply_mod(result, power);
    power = multiply_mod(power, power);
  }
  return result;
}

}  // namespace

// Hot path: slicing by eight, since every byte of every entry passes through here.
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t r = ~crc;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  while (n >= 8) {
    const std::uint32_t low = r ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    r = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
        kTables[4][low >> 24] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^
        kTables[0][p[7]];
    p += 8;
    n -= 8;
  }
  for (; n != 0; --n, ++p) r = (r >> 8) ^ kTables[0][(r ^ *p) & 0xFF];
  return ~r;
}

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
  return multiply_mod(x_to_bytes(length_b), crc_a) ^ crc_b;
}

}  // namespace kvarc
