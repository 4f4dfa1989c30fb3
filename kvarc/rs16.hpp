// kvarc/rs16.hpp: the Reed-Solomon code over GF(2^16) of the archive's recovery record.
//
// The textbook systematic code: n = k + M symbols, n <= 65535, generator
// g(x) = (x + alpha^0)(x + alpha^1) ... (x + alpha^(M-1)). Symbol i of a codeword (message
// first, then parity) is the coefficient of x^(n-1-i), so its locator is X_i = alpha^(n-1-i).
// The recovery record only ever decodes erasures (symbols known to be lost), which M parity
// symbols repair up to M of, anywhere.
//
// The symbol functions are the construction step by step. The block functions apply the same
// linear maps to whole blocks at once (symbol s of every block forms one codeword), which is
// how the recovery record uses them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kvarc/gf.hpp"

namespace kvarc::rs16 {

using gf::Element;

// GF(2^16) from x^16 + x^12 + x^3 + x + 1.
constexpr std::uint32_t kFieldPolynomial = 0x1100B;
constexpr std::size_t kMaxLength = 65535;
const gf::Field& field();

// g(x), coefficient of x^i at index i; M + 1 coefficients, the highest 1.
std::vector<Element> generator(std::size_t parity);

// The M parity symbols of a message: the remainder of message(x) x^M mod g(x), highest first.
std::vector<Element> encode(std::span<const Element> message, std::size_t parity);

// S_j = c(alpha^j) for j = 0 .. M-1 of a word of n symbols.
std::vector<Element> syndromes(std::span<const Element> word, std::size_t parity);

// The linear map from the first e syndromes of a word whose erased symbols are zero to the
// values of those e symbols: row k, column j, so that symbol erased[k] = sum_j C[k][j] S_j.
// Built from the erasure locator Gamma(x) = prod (1 + X_k x), the evaluator
// Omega(x) = S(x) Gamma(x) mod x^e, and Forney's formula Y_k = X_k Omega(X_k^-1) / Gamma'(X_k^-1).
// Nothing when positions repeat or lie outside the word.
std::optional<std::vector<std::vector<Element>>> erasure_map(std::span<const std::uint32_t> erased,
                                                             std::size_t length);

// Fills in the erased symbols of a codeword of n = word.size() symbols; false (the word left
// as it was) when there are more erasures than parity symbols or a position is invalid.
bool decode_erasures(std::span<Element> word, std::size_t parity,
                     std::span<const std::uint32_t> erased);

// --- blocks: equal-sized spans of symbols, symbol s of each block in one codeword ---

// Multiplying by c is linear over GF(2): c * v = c * (low byte of v) + c * (high byte << 8).
// The two tables of 256 products stay in the first-level cache; building them costs about as
// much as one block, so a constant used on many blocks (the generator's, a syndrome's root) is
// made once.
struct Multiplier {
  std::array<Element, 256> low{}, high{};
};
Multiplier multiplier(Element c);

// dst ^= c * src, symbol by symbol: the hot loop of encoding and repair.
void multiply_add(const Multiplier& c, std::span<const Element> src, std::span<Element> dst);
void multiply_add(Element c, std::span<const Element> src, std::span<Element> dst);

// acc = c * acc + src, symbol by symbol: one step of Horner's rule for every codeword at once.
void multiply_then_add(const Multiplier& c, std::span<Element> acc, std::span<const Element> src);

// Coefficients of message symbol i in the parity: parity symbol j gets row[i][j] * message_i.
// (x^(n-1-i) mod g(x), read highest first.)
std::vector<std::vector<Element>> parity_rows(std::size_t message, std::size_t parity);

}  // namespace kvarc::rs16
