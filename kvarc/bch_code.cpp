// The block layer of the BCH code: construction, encoding and the three decoding steps.
#include "kvarc/bch.hpp"

#include <algorithm>
#include <stdexcept>

#include "kvarc/bch_lfsr.hpp"

namespace kvarc::bch {
namespace {

using gf::Element;

// Register helpers: bit k of the remainder, counted from the top (coefficient of x^(R-1-k)).
void flip_top_bit(Register& r, int k) {
  r[static_cast<std::size_t>(k / 64)] ^= std::uint64_t{1} << (63 - k % 64);
}

bool top_bit(const Register& r) { return (r[0] >> 63) != 0; }

void shift_left_one(Register& r) {
  for (std::size_t w = 0; w + 1 < r.size(); ++w) r[w] = (r[w] << 1) | (r[w + 1] >> 63);
  r.back() <<= 1;
}

// The minimal polynomial of alpha^i: the product of (x + alpha^j) over the cyclotomic coset
// {i, 2i, 4i, ...} mod 2^m - 1. Its coefficients come out in GF(2); `taken` marks the coset.
std::vector<std::uint8_t> minimal_polynomial(const gf::Field& field, std::uint32_t i,
                                             std::vector<bool>& taken) {
  std::vector<Element> product{1};
  std::uint32_t j = i;
  do {
    taken[j] = true;
    const Element root = field.exp[j];
    std::vector<Element> next(product.size() + 1, 0);
    for (std::size_t k = 0; k < product.size(); ++k) {
      next[k + 1] = gf::add(next[k + 1], product[k]);
      next[k] = gf::add(next[k], gf::mul(field, root, product[k]));
    }
    product = std::move(next);
    j = static_cast<std::uint32_t>((std::uint64_t{j} * 2) % field.order);
  } while (j != i);
  std::vector<std::uint8_t> binary(product.size());
  for (std::size_t k = 0; k < product.size(); ++k) {
    if (product[k] > 1)
      throw std::logic_error("minimal polynomial with a coefficient outside GF(2)");
    binary[k] = static_cast<std::uint8_t>(product[k]);
  }
  return binary;
}

std::vector<std::uint8_t> multiply_binary(std::span<const std::uint8_t> a,
                                          std::span<const std::uint8_t> b) {
  std::vector<std::uint8_t> product(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < b.size(); ++k)
      product[i + k] ^= static_cast<std::uint8_t>(a[i] & b[k]);
  return product;
}

// g(x) = product of the distinct minimal polynomials of alpha^1 .. alpha^(2t).
std::vector<std::uint8_t> generator_polynomial(const gf::Field& field, int t) {
  std::vector<std::uint8_t> g{1};
  std::vector<bool> taken(field.order, false);
  for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(2 * t); ++i)
    if (!taken[i]) g = multiply_binary(g, minimal_polynomial(field, i, taken));
  return g;
}

// v(x) * x^R mod g(x) for the 8 bits of v, one bit per clock: the table's entries.
Register byte_contribution(const Code& code, std::uint8_t v) {
  Register feedback{};
  for (int k = 0; k < code.parity_bits; ++k)
    if (code.generator[static_cast<std::size_t>(code.parity_bits - 1 - k)])
      flip_top_bit(feedback, k);
  // The feedback is added through a mask, not under an `if`: GCC 12.2 at -O1 and -O2 drops
  // some of the conditional additions (measured: wrong entries from v = 8 on; -O0, -O3 and
  // clang are right).
  Register r{};
  for (int bit = 7; bit >= 0; --bit) {
    const std::uint64_t fed = std::uint64_t{top_bit(r)} ^ ((v >> bit) & 1u);
    shift_left_one(r);
    for (std::size_t w = 0; w < r.size(); ++w) r[w] ^= feedback[w] & (0 - fed);
  }
  return r;
}

}  // namespace

Code make_code(int m, std::uint32_t primitive_polynomial, int t) {
  Code code;
  code.field = gf::make_field(m, primitive_polynomial);
  if (t < 1 || static_cast<std::uint32_t>(2 * t) >= code.field.order)
    throw std::invalid_argument("t must be at least 1 and 2t below the field's order");
  code.t = t;
  code.generator = generator_polynomial(code.field, t);
  code.parity_bits = static_cast<int>(code.generator.size()) - 1;
  if (code.parity_bits > kMaxParityBits)
    throw std::invalid_argument("generator wider than the parity register");
  code.parity_bytes = static_cast<std::size_t>(code.parity_bits + 7) / 8;
  for (int v = 0; v < 256; ++v)
    code.byte_table[static_cast<std::size_t>(v)] =
        byte_contribution(code, static_cast<std::uint8_t>(v));
  // Row 7 is the byte table; each row above it is the one below shifted on by a zero byte.
  code.words_per_entry = register_words(code.parity_bits);
  const auto words = static_cast<std::size_t>(code.words_per_entry);
  code.slice_table.assign(8 * 256 * words, 0);
  for (std::size_t v = 0; v < 256; ++v) {
    Register r = code.byte_table[v];
    for (std::size_t k = 8; k-- > 0;) {
      std::copy_n(r.begin(), words, &code.slice_table[(k * 256 + v) * words]);
      const std::uint8_t zero = 0;
      shift_bytes_strided(code, &zero, 1, 1, 1, &r);
    }
  }
  return code;
}

std::vector<std::uint8_t> encode_bits(const Code& code, std::span<const std::uint8_t> message) {
  const auto r = static_cast<std::size_t>(code.parity_bits);
  // The division circuit: register cells b_0 .. b_(R-1), message bits enter highest first,
  // feedback = input + b_(R-1) is added into every cell whose generator coefficient is 1.
  std::vector<std::uint8_t> cell(r, 0);
  for (std::size_t i = message.size(); i-- > 0;) {
    const std::uint8_t feedback = static_cast<std::uint8_t>((message[i] ^ cell[r - 1]) & 1);
    for (std::size_t k = r - 1; k > 0; --k)
      cell[k] = static_cast<std::uint8_t>(cell[k - 1] ^ (feedback & code.generator[k]));
    cell[0] = static_cast<std::uint8_t>(feedback & code.generator[0]);
  }
  std::vector<std::uint8_t> codeword(cell);
  for (const std::uint8_t bit : message) codeword.push_back(static_cast<std::uint8_t>(bit & 1));
  return codeword;
}

std::vector<Element> syndromes(const Code& code, std::span<const std::uint8_t> received) {
  const gf::Field& field = code.field;
  std::vector<Element> s(static_cast<std::size_t>(2 * code.t), 0);
  for (std::size_t k = 0; k < received.size(); ++k) {
    if ((received[k] & 1) == 0) continue;
    for (std::size_t i = 1; i <= s.size(); ++i)
      s[i - 1] = gf::add(s[i - 1], field.exp[(i * k) % field.order]);
  }
  return s;
}

std::vector<Element> berlekamp_massey(const gf::Field& field, std::span<const Element> s) {
  // Massey's formulation: C is the current connection polynomial of length L, B the one before
  // the last length change, b that step's discrepancy and `gap` the steps since then.
  std::vector<Element> c{1};
  std::vector<Element> b_poly{1};
  std::size_t length = 0;
  std::size_t gap = 1;
  Element b = 1;
  for (std::size_t n = 0; n < s.size(); ++n) {
    Element d = s[n];
    for (std::size_t i = 1; i <= length && i < c.size(); ++i)
      d = gf::add(d, gf::mul(field, c[i], s[n - i]));
    if (d == 0) {
      ++gap;
      continue;
    }
    // C(x) - d / b * x^gap * B(x)
    const Element scale = gf::mul(field, d, gf::inverse(field, b));
    std::vector<Element> next = c;
    if (next.size() < b_poly.size() + gap) next.resize(b_poly.size() + gap, 0);
    for (std::size_t i = 0; i < b_poly.size(); ++i)
      next[i + gap] = gf::add(next[i + gap], gf::mul(field, scale, b_poly[i]));
    if (2 * length <= n) {
      b_poly = std::move(c);
      length = n + 1 - length;
      b = d;
      gap = 1;
    } else {
      ++gap;
    }
    c = std::move(next);
  }
  while (c.size() > 1 && c.back() == 0) c.pop_back();
  return c;
}

std::optional<std::vector<std::uint32_t>> chien_search(const gf::Field& field,
                                                       std::span<const Element> locator,
                                                       std::uint32_t length) {
  if (length > field.order) throw std::invalid_argument("search range longer than the code");
  const std::size_t degree = locator.empty() ? 0 : locator.size() - 1;
  // term[j] = Lambda_j * alpha^(-j p), kept as exponents and stepped by alpha^-j per position.
  std::vector<std::uint32_t> exponent;
  std::vector<std::uint32_t> step;
  for (std::size_t j = 1; j <= degree; ++j) {
    if (locator[j] == 0) continue;
    exponent.push_back(field.log[locator[j]]);
    step.push_back(field.order - static_cast<std::uint32_t>(j % field.order));
  }
  std::vector<std::uint32_t> roots;
  for (std::uint32_t p = 0; p < length && roots.size() < degree; ++p) {
    Element sum = locator.empty() ? 0 : locator[0];
    for (std::size_t k = 0; k < exponent.size(); ++k) {
      sum = gf::add(sum, field.exp[exponent[k]]);
      exponent[k] += step[k];
      if (exponent[k] >= field.order) exponent[k] -= field.order;
    }
    if (sum == 0) roots.push_back(p);
  }
  if (roots.size() != degree) return std::nullopt;
  return roots;
}

std::optional<std::vector<std::uint32_t>> locate_errors(const Code& code,
                                                        std::span<const Element> s,
                                                        std::uint32_t length) {
  if (std::all_of(s.begin(), s.end(), [](Element e) { return e == 0; }))
    return std::vector<std::uint32_t>{};
  const std::vector<Element> locator = berlekamp_massey(code.field, s);
  if (locator.size() - 1 > static_cast<std::size_t>(code.t)) return std::nullopt;
  auto positions = chien_search(code.field, locator, length);
  if (!positions) return std::nullopt;
  // Accept only an error pattern that explains every syndrome: then it is the one pattern of at
  // most t errors that does. Syndromes of a binary word pass whenever the locator splits into
  // distinct roots; syndromes that no binary word has can split and still fail here.
  for (std::size_t i = 1; i <= s.size(); ++i) {
    Element sum = 0;
    for (const std::uint32_t p : *positions)
      sum = gf::add(sum, code.field.exp[(i * p) % code.field.order]);
    if (sum != s[i - 1]) return std::nullopt;
  }
  return positions;
}

std::optional<std::size_t> decode(const Code& code, std::span<std::uint8_t> received) {
  const auto positions =
      locate_errors(code, syndromes(code, received), static_cast<std::uint32_t>(received.size()));
  if (!positions) return std::nullopt;
  for (const std::uint32_t p : *positions) received[p] ^= 1;
  return positions->size();
}

Register remainder(const Code& code, std::span<const std::uint8_t> data) {
  Register r{};
  shift_bytes_strided(code, data.data(), 1, data.size(), 1, &r);
  return r;
}

}  // namespace kvarc::bch
