// kvarc/gf.hpp: arithmetic in GF(2^m), the field the BCH code's roots live in.
#pragma once

#include <cstdint>
#include <vector>

namespace kvarc::gf {

// An element in polynomial basis: bit i is the coefficient of alpha^i.
using Element = std::uint16_t;

// GF(2^m) built from a primitive polynomial, with log and antilog tables.
struct Field {
  int m = 0;
  std::uint32_t polynomial = 0;    // bit i is the coefficient of x^i, bit m set
  std::uint32_t order = 0;         // 2^m - 1, the multiplicative group's order
  std::vector<Element> exp;        // exp[i] = alpha^i for 0 <= i < 2 * order
  std::vector<std::uint32_t> log;  // log[alpha^i] = i; log[0] is unused
};

// m from 2 to 16; throws std::invalid_argument when the polynomial is not primitive.
Field make_field(int m, std::uint32_t primitive_polynomial);

// Addition is the exclusive or of the coefficients.
inline Element add(Element a, Element b) { return static_cast<Element>(a ^ b); }

inline Element mul(const Field& field, Element a, Element b) {
  if (a == 0 || b == 0) return 0;
  return field.exp[field.log[a] + field.log[b]];
}

Element inverse(const Field& field, Element a);                // a != 0
Element alpha_pow(const Field& field, std::int64_t exponent);  // any exponent, negative too

}  // namespace kvarc::gf
