// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "toolkit/card.hpp"

#include <cmath>
#include <cstdint>
#include <set>

namespace {

constexpr Srgb kTop{200, 210, 220};
constexpr Srgb kBottom{20, 30, 40};
constexpr Srgb kBorder{250, 0, 0};
constexpr Srgb kBackdrop{13, 17, 23};

xf::CardSpec button_card(double shadow_alpha = 0.0, int border_width = 1) {
  return {100, 34, 8, border_width, 6, 16, shadow_alpha, kTop, kBottom, kBorder, kBackdrop};
}

struct Image {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

Image rgba(const xf::CardSpec& card_spec) {
  Image image;
  image.pixels = xf::render_card_rgba(card_spec, image.width, image.height);
  return image;
}

Image opaque(const xf::CardSpec& card_spec) {
  Image image;
  image.pixels = xf::render_card(card_spec, image.width, image.height);
  return image;
}

std::uint32_t alpha(std::uint32_t px) { return px >> 24; }
std::uint32_t rgb(Srgb c) { return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b; }
int channel(std::uint32_t px, int shift) { return int(px >> shift & 0xFF); }

}  // namespace

TEST(CardRender, ImageIsCardPlusMarginWithoutShadow) {
  const xf::CardSpec card_spec = button_card();
  EXPECT_EQ(xf::card_margin(card_spec), 2);
  const Image image = rgba(card_spec);
  EXPECT_EQ(image.width, 104);
  EXPECT_EQ(image.height, 38);
  EXPECT_EQ(image.pixels.size(), 104u * 38u);
}

TEST(CardRender, ShadowWidensTheMargin) {
  const xf::CardSpec card_spec = button_card(0.45);
  EXPECT_EQ(xf::card_margin(card_spec), 24);
  const Image image = rgba(card_spec);
  EXPECT_EQ(image.width, 148);
  EXPECT_EQ(image.height, 82);
  xf::CardSpec up = card_spec;
  up.shadow_offset = -6;
  EXPECT_EQ(xf::card_margin(up), 24);
  xf::CardSpec none = card_spec;
  none.shadow_alpha = -0.1;
  EXPECT_EQ(xf::card_margin(none), 2);
}

TEST(CardRender, CornersAreTransparentAndTheCentreIsOpaque) {
  const xf::CardSpec card_spec = button_card();
  const Image image = rgba(card_spec);
  const int m = 2;
  for (auto [x, y] : {std::pair{0, 0}, {m, m}, {m + 99, m}, {m, m + 33}, {m + 99, m + 33}})
    EXPECT_EQ(image.at(x, y), 0u) << x << "," << y;
  const std::uint32_t centre = image.at(m + 50, m + 17);
  EXPECT_EQ(alpha(centre), 255u);
  const double t = 17.0 / 33.0;
  for (int shift : {16, 8, 0}) {
    const int top = channel(rgb(kTop), shift);
    const int bottom = channel(rgb(kBottom), shift);
    EXPECT_EQ(channel(centre, shift), std::lround((bottom - top) * t + top)) << shift;
  }
}

TEST(CardRender, FirstAndLastRowsAreExactlyTopAndBottom) {
  const xf::CardSpec card_spec = button_card(0.0, 0);
  const Image image = rgba(card_spec);
  EXPECT_EQ(image.at(2 + 50, 2), 0xFF000000u | rgb(kTop));
  EXPECT_EQ(image.at(2 + 50, 2 + 33), 0xFF000000u | rgb(kBottom));
}

TEST(CardRender, OneRowCardUsesTheTopColour) {
  xf::CardSpec card_spec = button_card(0.0, 0);
  card_spec.height = 1;
  card_spec.radius = 0;
  const Image image = rgba(card_spec);
  ASSERT_EQ(image.height, 5);
  EXPECT_EQ(image.at(2 + 50, 2), 0xFF000000u | rgb(kTop));
}

TEST(CardRender, EdgeBandBlendsHalfWayAtTheFirstRow) {
  const Image image = rgba(button_card());
  const std::uint32_t px = image.at(2 + 50, 2);
  EXPECT_EQ(alpha(px), 255u);
  for (int shift : {16, 8, 0}) {
    const int top = channel(rgb(kTop), shift);
    const int border = channel(rgb(kBorder), shift);
    EXPECT_EQ(channel(px, shift), std::lround(top + (border - top) * 0.5)) << shift;
  }
}

TEST(CardRender, ShadowBelowTheCardIsPartlyTransparentBlack) {
  const Image image = rgba(button_card(0.45));
  const int m = 24;
  const std::uint32_t below = image.at(m + 50, m + 40);
  EXPECT_EQ(below & 0xFFFFFFu, 0u);
  EXPECT_GT(alpha(below), 0u);
  EXPECT_LT(alpha(below), 255u);
  // The shadow fades with distance and is shifted down: nothing reaches the top margin.
  EXPECT_GT(alpha(image.at(m + 50, m + 36)), alpha(below));
  EXPECT_EQ(image.at(m + 50, 0), 0u);
  EXPECT_EQ(alpha(image.at(m + 50, m + 17)), 255u);
}

// Over any backdrop, the transparent card composited with its alpha must give the opaque card.
TEST(CardRender, OpaqueCardIsTheTransparentOneOverTheBackdrop) {
  for (double shadow : {0.0, 0.45, 0.18}) {
    const xf::CardSpec card_spec = button_card(shadow);
    const Image over = rgba(card_spec);
    const Image flat = opaque(card_spec);
    ASSERT_EQ(over.width, flat.width);
    ASSERT_EQ(over.height, flat.height);
    int worst = 0;
    for (std::size_t i = 0; i < flat.pixels.size(); ++i) {
      ASSERT_EQ(alpha(flat.pixels[i]), 0u) << i;
      const double a = alpha(over.pixels[i]) / 255.0;
      for (int shift : {16, 8, 0}) {
        const double expect =
            channel(over.pixels[i], shift) * a + channel(rgb(kBackdrop), shift) * (1.0 - a);
        worst =
            std::max(worst, int(std::lround(std::abs(expect - channel(flat.pixels[i], shift)))));
      }
    }
    EXPECT_LE(worst, 2) << "shadow " << shadow;
  }
}

TEST(CardRender, OpaqueCornerShowsTheBackdrop) {
  const Image flat = opaque(button_card());
  EXPECT_EQ(flat.at(0, 0), rgb(kBackdrop));
  EXPECT_EQ(flat.at(2 + 50, 2 + 17) | 0xFF000000u, rgba(button_card()).at(2 + 50, 2 + 17));
}

TEST(CardRender, OutOfRangeColoursStayInTheirChannel) {
  xf::CardSpec card_spec = button_card(0.0, 0);
  card_spec.top = card_spec.bottom = {300, -20, 128};
  const Image image = rgba(card_spec);
  EXPECT_EQ(image.at(2 + 50, 2 + 17), 0xFFFF0080u);
}

TEST(CardKey, EqualOnlyWhenEveryFieldIsEqual) {
  const xf::CardKey base = button_card(0.45);
  std::vector<xf::CardKey> variants(11, base);
  variants[0].width += 1;
  variants[1].height += 1;
  variants[2].radius += 1;
  variants[3].border_width += 1;
  variants[4].shadow_offset += 1;
  variants[5].shadow_blur += 1;
  variants[6].shadow_alpha = 0.46;
  variants[7].top.r += 1;
  variants[8].bottom.g += 1;
  variants[9].border.b += 1;
  variants[10].backdrop.r += 1;
  const xf::CardKeyHash hash;
  std::set<std::size_t> hashes{hash(base)};
  for (std::size_t i = 0; i < variants.size(); ++i) {
    EXPECT_FALSE(variants[i] == base) << i;
    hashes.insert(hash(variants[i]));
  }
  EXPECT_EQ(hashes.size(), 12u);
  xf::CardKey copy = base;
  EXPECT_TRUE(copy == base);
  EXPECT_EQ(hash(copy), hash(base));
}

TEST(CardKey, SignedZeroAlphasAreOneKey) {
  xf::CardKey plus = button_card(0.0);
  xf::CardKey minus = plus;
  minus.shadow_alpha = -0.0;
  EXPECT_TRUE(plus == minus);
  EXPECT_EQ(xf::CardKeyHash{}(plus), xf::CardKeyHash{}(minus));
}

// Expected values computed independently of this code from the FNV-1a definition.
TEST(CardKey, HashChainsWholeSignExtendedValues) {
  const xf::CardKey key{100,          34,           8,           1, 6, 16, 0.0, {10, 20, 30},
                        {40, 50, 60}, {70, 80, 90}, {13, 17, 23}};
  EXPECT_EQ(std::uint64_t(xf::CardKeyHash{}(key)), 0xdb71af0edc01c483ull);
  const xf::CardKey negative{-5,           34,           8,           1, -6, 16, 0.0, {-1, 0, 0},
                             {40, 50, 60}, {70, 80, 90}, {13, 17, 23}};
  EXPECT_EQ(std::uint64_t(xf::CardKeyHash{}(negative)), 0xd7628beb31b50328ull);
}
