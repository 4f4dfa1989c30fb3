/*
 * Computes Reed-Solomon parity over GF(2^16) and solves for symbols lost at known positions.
 * Codewords run highest power first with the parity after the message, while the generator is
 * stored lowest power first. Encoding divides by the generator; decoding zeroes the lost symbols,
 * takes syndromes and multiplies them by the matrix from erasure_map. That matrix depends on
 * positions alone, so recovery.cpp builds it once per stripe and applies it to whole blocks.
 */
#include "kvarc/rs16.hpp"

#include <algorithm>
#include <array>

namespace kvarc::rs16 {
namespace {

using gf::add;
using gf::mul;

// Value of a polynomial (coefficient of x^i at index i) at x.
Element evaluate(const gf::Field& f, std::span<const Element> poly, Element x) {
  Element value = 0;
  for (std::size_t i = poly.size(); i-- > 0;) value = add(mul(f, value, x), poly[i]);
  return value;
}

// With length 10, index 0 gives alpha^9 and index 9 gives alpha^0. An index not below length would
// wrap the unsigned subtraction.
Element locator(const gf::Field& f, std::size_t length, std::size_t index) {
  return gf::alpha_pow(f, std::int64_t(length - 1 - index));
}

}  // namespace

const gf::Field& field() {
  static const gf::Field f = gf::make_field(16, kFieldPolynomial);
  return f;
}

// The result has parity + 1 coefficients, the last always 1: for parity 2, (x + 1)(x + alpha)
// gives {alpha, 1 + alpha, 1}. Its roots must stay the points that syndromes evaluates at.
std::vector<Element> generator(std::size_t parity) {
  const gf::Field& f = field();
  std::vector<Element> g = {1};
  for (std::size_t i = 0; i < parity; ++i) {
    // g(x) * (x + alpha^i)
    const Element root = gf::alpha_pow(f, std::int64_t(i));
    std::vector<Element> next(g.size() + 1, 0);
    for (std::size_t d = 0; d < g.size(); ++d) {
      next[d + 1] = add(next[d + 1], g[d]);
      next[d] = add(next[d], mul(f, g[d], root));
    }
    g = std::move(next);
  }
  return g;
}

std::vector<Element> encode(std::span<const Element> message, std::size_t parity) {
  const gf::Field& f = field();
  const std::vector<Element> g = generator(parity);
  // The division's register: reg[j] is the coefficient of x^(M-1-j) of the running remainder.
  std::vector<Element> reg(parity, 0);
  for (const Element symbol : message) {
    // Subtraction is addition in this field, so this is the quotient's next coefficient. The
    // leading 1 of g cancels the top term, so the shift below needs only the lower coefficients.
    const Element feedback = add(symbol, parity ? reg[0] : 0);
    for (std::size_t j = 0; j + 1 < parity; ++j)
      reg[j] = add(reg[j + 1], mul(f, feedback, g[parity - 1 - j]));
    if (parity) reg[parity - 1] = mul(f, feedback, g[0]);
  }
  return reg;
}

// A message followed by its encode output gives all zeros, since the generator divides that word.
std::vector<Element> syndromes(std::span<const Element> word, std::size_t parity) {
  const gf::Field& f = field();
  std::vector<Element> s(parity, 0);
  for (std::size_t j = 0; j < parity; ++j) {
    const Element x = gf::alpha_pow(f, std::int64_t(j));
    Element value = 0;
    for (const Element symbol : word)
      value = add(mul(f, value, x), symbol);  // Horner, highest first
    s[j] = value;
  }
  return s;
}

std::optional<std::vector<std::vector<Element>>> erasure_map(std::span<const std::uint32_t> erased,
                                                             std::size_t length) {
  const gf::Field& f = field();
  const std::size_t e = erased.size();
  std::vector<std::uint32_t> sorted(erased.begin(), erased.end());
  std::sort(sorted.begin(), sorted.end());
  // A repeated position would make Gamma' zero at that locator's inverse, leaving nothing to
  // invert.
  if (length > kMaxLength || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
      (e && sorted.back() >= length))
    return std::nullopt;
  std::vector<Element> x(e);
  // Taken from erased, not sorted, so that row k of the map belongs to erased[k] in the caller's
  // order.
  for (std::size_t k = 0; k < e; ++k) x[k] = locator(f, length, erased[k]);
  // Gamma(x) = prod (1 + X_k x)
  std::vector<Element> gamma = {1};
  for (const Element xk : x) {
    std::vector<Element> next(gamma.size() + 1, 0);
    for (std::size_t d = 0; d < gamma.size(); ++d) {
      next[d] = add(next[d], gamma[d]);
      next[d + 1] = add(next[d + 1], mul(f, gamma[d], xk));
    }
    gamma = std::move(next);
  }
  // Gamma'(x): in characteristic 2 only the odd terms survive, each dropping one degree.
  std::vector<Element> derivative(gamma.size() > 1 ? gamma.size() - 1 : 1, 0);
  for (std::size_t d = 1; d < gamma.size(); d += 2) derivative[d - 1] = gamma[d];
  // Omega_l = sum_{j <= l} Gamma_(l-j) S_j for l < e, so Y_k = sum_l w_kl Omega_l with
  // w_kl = X_k X_k^-l / Gamma'(X_k^-1); collecting the S_j gives C[k][j] = sum_{l >= j} w_kl
  // Gamma_(l-j).
  std::vector<std::vector<Element>> map(e, std::vector<Element>(e, 0));
  for (std::size_t k = 0; k < e; ++k) {
    const Element inverse = gf::inverse(f, x[k]);
    const Element scale = mul(f, x[k], gf::inverse(f, evaluate(f, derivative, inverse)));
    Element power = scale;  // w_kl for l = 0, 1, ...
    for (std::size_t l = 0; l < e; ++l) {
      for (std::size_t j = 0; j <= l; ++j) map[k][j] = add(map[k][j], mul(f, power, gamma[l - j]));
      power = mul(f, power, inverse);
    }
  }
  return map;
}

bool decode_erasures(std::span<Element> word, std::size_t parity,
                     std::span<const std::uint32_t> erased) {
  if (erased.size() > parity) return false;
  // Done before word is touched, so a refusal leaves it unchanged.
  const std::optional<std::vector<std::vector<Element>>> map = erasure_map(erased, word.size());
  if (!map) return false;
  // With zeros in the lost places, each syndrome is the sum of the missing symbols' contributions
  // alone, provided all the others are right.
  for (const std::uint32_t i : erased) word[i] = 0;
  const std::vector<Element> s = syndromes(word, erased.size());
  const gf::Field& f = field();
  for (std::size_t k = 0; k < erased.size(); ++k) {
    Element value = 0;
    for (std::size_t j = 0; j < erased.size(); ++j) value = add(value, mul(f, (*map)[k][j], s[j]));
    word[erased[k]] = value;
  }
  return true;
}

// Multiplication distributes over XOR, so a product splits by byte: c times 0x1234 is low[0x34] ^
// high[0x12].
Multiplier multiplier(Element c) {
  const gf::Field& f = field();
  Multiplier m;
  for (unsigned v = 0; v < 256; ++v) {
    m.low[v] = mul(f, c, Element(v));
    m.high[v] = mul(f, c, Element(v << 8));
  }
  return m;
}

void multiply_add(const Multiplier& c, std::span<const Element> src, std::span<Element> dst) {
  const std::size_t n = std::min(src.size(), dst.size());
  for (std::size_t i = 0; i < n; ++i) dst[i] ^= Element(c.low[src[i] & 0xFF] ^ c.high[src[i] >> 8]);
}

void multiply_add(Element c, std::span<const Element> src, std::span<Element> dst) {
  if (c != 0) multiply_add(multiplier(c), src, dst);
}

// One Horner step for a run of symbols: with c = alpha^j and blocks fed from the highest power
// down into a zeroed acc, acc ends as S_j of each column.
void multiply_then_add(const Multiplier& c, std::span<Element> acc, std::span<const Element> src) {
  const std::size_t n = std::min(src.size(), acc.size());
  for (std::size_t i = 0; i < n; ++i)
    acc[i] = Element(c.low[acc[i] & 0xFF] ^ c.high[acc[i] >> 8] ^ src[i]);
}

// Row i is x^(parity + message - 1 - i) mod g, the parity of a message with a lone 1 at position
// i, so encode's output is the sum of each symbol times its row.
std::vector<std::vector<Element>> parity_rows(std::size_t message, std::size_t parity) {
  const gf::Field& f = field();
  const std::vector<Element> g = generator(parity);
  std::vector<std::vector<Element>> rows(message, std::vector<Element>(parity, 0));
  // r = x^M mod g for the last message symbol, then x * r mod g for each one before it;
  // r[j] holds the coefficient of x^(M-1-j).
  std::vector<Element> r(parity, 0);
  for (std::size_t j = 0; j < parity; ++j) r[j] = g[parity - 1 - j];
  for (std::size_t i = message; i-- > 0;) {
    rows[i] = r;
    if (parity == 0) continue;
    const Element top = r[0];
    for (std::size_t j = 0; j + 1 < parity; ++j)
      r[j] = add(r[j + 1], mul(f, top, g[parity - 1 - j]));
    r[parity - 1] = mul(f, top, g[0]);
  }
  return rows;
}

}  // namespace kvarc::rs16
