// The recovery record's Reed-Solomon code over GF(2^16), step by step against the textbook
// construction: generator roots, systematic encoding, syndromes and erasure decoding.

#include <gtest/gtest.h>

#include <random>

#include "kvarc/rs16.hpp"

namespace {

using kvarc::rs16::Element;
namespace rs = kvarc::rs16;

std::vector<Element> random_symbols(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Element> out(n);
  for (auto& s : out) s = Element(rng());
  return out;
}

std::vector<Element> codeword(const std::vector<Element>& message, std::size_t parity) {
  std::vector<Element> word = message;
  const std::vector<Element> p = rs::encode(message, parity);
  word.insert(word.end(), p.begin(), p.end());
  return word;
}

TEST(Rs16, TheGeneratorIsTheProductOfItsRoots) {
  // (x + 1)(x + alpha) = x^2 + (1 + alpha) x + alpha, alpha being 0x0002.
  EXPECT_EQ(rs::generator(2), (std::vector<Element>{2, 3, 1}));
  const auto& f = rs::field();
  const std::vector<Element> g = rs::generator(24);
  ASSERT_EQ(g.size(), 25u);
  for (int i = 0; i < 30; ++i) {
    Element value = 0;
    const Element x = kvarc::gf::alpha_pow(f, i);
    for (std::size_t d = g.size(); d-- > 0;)
      value = kvarc::gf::add(kvarc::gf::mul(f, value, x), g[d]);
    EXPECT_EQ(value == 0, i < 24) << i;
  }
}

TEST(Rs16, CodewordsHaveNoSyndromesAndTheParityIsLinearInTheMessage) {
  for (std::size_t parity : {1u, 2u, 7u, 16u}) {
    const std::vector<Element> message = random_symbols(300, std::uint32_t(parity));
    const std::vector<Element> word = codeword(message, parity);
    for (Element s : rs::syndromes(word, parity)) EXPECT_EQ(s, 0) << parity;
    std::vector<Element> bent = word;
    bent[17] ^= 1;
    EXPECT_NE(rs::syndromes(bent, parity), std::vector<Element>(parity, 0));
    // The block form: parity symbol j is the sum of row[i][j] * message_i.
    const auto rows = rs::parity_rows(message.size(), parity);
    std::vector<Element> sum(parity, 0);
    for (std::size_t i = 0; i < message.size(); ++i)
      for (std::size_t j = 0; j < parity; ++j)
        sum[j] ^= kvarc::gf::mul(rs::field(), rows[i][j], message[i]);
    EXPECT_EQ(sum, rs::encode(message, parity));
  }
}

TEST(Rs16, AnyMErasuresAreFilledInAndMorePositionsAreRefused) {
  struct Case {
    std::size_t message, parity;
    std::vector<std::uint32_t> erased;
    bool repairs;
  };
  const Case cases[] = {
      {10, 4, {0}, true},                       // first message symbol
      {10, 4, {13}, true},                      // last parity symbol
      {10, 4, {2, 5, 11, 12}, true},            // message and parity together, as many as M
      {10, 4, {0, 1, 2, 3}, true},              // a run at the front
      {10, 4, {0, 1, 2, 3, 4}, false},          // one more than M
      {10, 4, {3, 3}, false},                   // a position twice
      {10, 4, {14}, false},                     // past the word
      {65519, 16, {0, 1, 30000, 65534}, true},  // the longest word
      {40, 16, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 55}, true},
      {5, 1, {}, true},  // nothing erased
  };
  for (const Case& c : cases) {
    const std::vector<Element> word =
        codeword(random_symbols(c.message, std::uint32_t(c.message + c.parity)), c.parity);
    std::vector<Element> bent = word;
    for (std::uint32_t i : c.erased)
      if (i < bent.size()) bent[i] ^= 0x5A5A;
    const std::vector<Element> before = bent;
    EXPECT_EQ(rs::decode_erasures(bent, c.parity, c.erased), c.repairs)
        << c.message << " " << c.erased.size();
    EXPECT_TRUE(bent == (c.repairs ? word : before)) << c.message << " " << c.erased.size();
  }
}

TEST(Rs16, MultiplyAddMatchesTheFieldsProductSymbolBySymbol) {
  const std::vector<Element> src = random_symbols(1000, 9);
  for (Element c :
       {Element(0), Element(1), Element(2), Element(0x8000), Element(0xFFFF), Element(0x1234)}) {
    std::vector<Element> dst = random_symbols(1000, 10);
    std::vector<Element> expected = dst;
    for (std::size_t i = 0; i < src.size(); ++i)
      expected[i] ^= kvarc::gf::mul(rs::field(), c, src[i]);
    rs::multiply_add(c, src, dst);
    EXPECT_TRUE(dst == expected) << c;
  }
}

}  // namespace
