// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "toolkit/card.hpp"

#include "tests/toolkit/x_display.hpp"

#include <algorithm>

using toolkit_test::display;
using toolkit_test::read_pixels;
using toolkit_test::screen;
using toolkit_test::ScopedPixmap;
using toolkit_test::ScopedWindow;

namespace {

constexpr std::uint32_t kUnder = 0x204060;
constexpr Srgb kTop{230, 230, 240};
constexpr Srgb kBottom{90, 90, 120};
constexpr Srgb kBorder{10, 200, 10};

GC gc() { return WFXDefaultGC(display(), screen()); }

bool draw(Drawable d, int x0, int y0, int x1, int y1, int radius = 8, double shadow = 1.0) {
  return xf::draw_card(display(), d, gc(), x0, y0, x1, y1, radius, kTop, kBottom, kBorder, shadow,
                       nullptr);
}

// The CardSpec draw_card builds for a box with the design record's initial metrics.
xf::CardSpec card_for(int w, int h, int radius, double shadow) {
  const xf::Design& d = xf::design_ref();
  return {w,
          h,
          std::min(std::min(w, h) >> 1, radius),
          d.border_width,
          d.shadow_offset,
          d.shadow_blur,
          shadow * d.shadow_strength,
          kTop,
          kBottom,
          kBorder,
          d.backdrop};
}

std::uint32_t over(std::uint32_t card, std::uint32_t under) {
  const std::uint32_t a = card >> 24;
  if (a == 255) return card & 0xFFFFFFu;
  if (a == 0) return under;
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const std::uint32_t c = card >> shift & 0xFF;
    const std::uint32_t u = under >> shift & 0xFF;
    out |= (c * a + u * (255 - a)) / 255 << shift;
  }
  return out;
}

// Compares a drawable area with the cached card composited over a plain kUnder background.
void expect_composited(const std::vector<std::uint32_t>& got, int area_w, int area_h,
                       const xf::CachedCard& card, int ox, int oy) {
  ASSERT_EQ(got.size(), std::size_t(area_w) * area_h);
  int wrong = 0;
  for (int y = 0; y < area_h; ++y)
    for (int x = 0; x < area_w; ++x) {
      const int cx = x - ox;
      const int cy = y - oy;
      const bool inside = cx >= 0 && cy >= 0 && cx < card.width && cy < card.height;
      const std::uint32_t expected =
          inside ? over(card.pixels[std::size_t(cy) * card.width + cx], kUnder) : kUnder;
      if (got[std::size_t(y) * area_w + x] != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                      << got[std::size_t(y) * area_w + x] << " != " << expected;
    }
  EXPECT_EQ(wrong, 0);
}

class Cards : public testing::Test {
 protected:
  void SetUp() override {
    xf::card_cache().clear();
    errors_ = toolkit_test::x_error_count();
  }
  void TearDown() override { EXPECT_EQ(toolkit_test::x_error_count(), errors_) << "X errors"; }
  int errors_ = 0;
};

}  // namespace

TEST_F(Cards, CompositesOverTheDrawablePixels) {
  ScopedPixmap target(300, 200, kUnder);
  ASSERT_TRUE(draw(target.id(), 50, 40, 150, 74));
  const auto it = xf::card_cache().find(card_for(100, 34, 8, 1.0));
  ASSERT_NE(it, xf::card_cache().end());
  const xf::CachedCard& card = it->second;
  EXPECT_EQ(card.margin, 24);
  EXPECT_EQ(card.width, 148);
  expect_composited(read_pixels(target.id(), 0, 0, 300, 200), 300, 200, card, 50 - 24, 40 - 24);
}

TEST_F(Cards, CompositesOverTheWindowPixels) {
  ScopedWindow window(toolkit_test::kWindowX, toolkit_test::kWindowY, 300, 200, kUnder);
  ASSERT_TRUE(draw(window.id(), 100, 80, 250, 120, 12, 0.5));
  const auto it = xf::card_cache().find(card_for(150, 40, 12, 0.5));
  ASSERT_NE(it, xf::card_cache().end());
  const int m = it->second.margin;
  expect_composited(read_pixels(window.id(), 0, 0, 300, 200), 300, 200, it->second, 100 - m,
                    80 - m);
}

TEST_F(Cards, SecondDrawOfTheSameBoxIsACacheHit) {
  ScopedPixmap target(300, 200, kUnder);
  ASSERT_TRUE(draw(target.id(), 10, 10, 110, 44));
  ASSERT_EQ(xf::card_cache().size(), 1u);
  const std::uint32_t* first = xf::card_cache().begin()->second.pixels.data();
  ASSERT_TRUE(draw(target.id(), 120, 100, 220, 134));
  EXPECT_EQ(xf::card_cache().size(), 1u);
  EXPECT_EQ(xf::card_cache().begin()->second.pixels.data(), first);
  ASSERT_TRUE(draw(target.id(), 120, 100, 220, 135));
  EXPECT_EQ(xf::card_cache().size(), 2u);
}

TEST_F(Cards, RadiusIsCappedAtHalfTheSmallerSide) {
  ScopedPixmap target(100, 100, kUnder);
  ASSERT_TRUE(draw(target.id(), 10, 10, 50, 30, 18, 0.0));
  ASSERT_EQ(xf::card_cache().size(), 1u);
  EXPECT_EQ(xf::card_cache().begin()->first.radius, 10);
  EXPECT_EQ(xf::card_cache().begin()->second.margin, 2);
}

TEST_F(Cards, ClipsAtTheDrawableEdges) {
  {
    ScopedPixmap target(120, 90, kUnder);
    ASSERT_TRUE(draw(target.id(), -10, -10, 30, 30));
    const auto card = xf::card_cache().find(card_for(40, 40, 8, 1.0));
    ASSERT_NE(card, xf::card_cache().end());
    expect_composited(read_pixels(target.id(), 0, 0, 120, 90), 120, 90, card->second, -34, -34);
  }
  ScopedPixmap target(120, 90, kUnder);
  ASSERT_TRUE(draw(target.id(), 100, 70, 160, 110));
  const auto card = xf::card_cache().find(card_for(60, 40, 8, 1.0));
  ASSERT_NE(card, xf::card_cache().end());
  expect_composited(read_pixels(target.id(), 0, 0, 120, 90), 120, 90, card->second, 76, 46);
}

TEST_F(Cards, BoxOutsideTheDrawableCountsAsDrawn) {
  ScopedPixmap target(100, 100, kUnder);
  EXPECT_TRUE(draw(target.id(), 200, 10, 260, 40, 8, 0.0));
  EXPECT_TRUE(draw(target.id(), -100, -100, -60, -60, 8, 0.0));
  const auto got = read_pixels(target.id(), 0, 0, 100, 100);
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::uint32_t p) { return p == kUnder; }));
}

TEST_F(Cards, TinyBoxesAreLeftToTheFallback) {
  ScopedPixmap target(50, 50, kUnder);
  EXPECT_FALSE(draw(target.id(), 10, 10, 12, 40));
  EXPECT_FALSE(draw(target.id(), 10, 10, 40, 12));
  EXPECT_FALSE(draw(target.id(), 40, 40, 10, 10));
  EXPECT_TRUE(draw(target.id(), 10, 10, 13, 13));
  EXPECT_EQ(xf::card_cache().size(), 1u);
}

TEST_F(Cards, UnknownDrawableIsLeftToTheFallback) {
  EXPECT_FALSE(draw(0x7ffffff0, 10, 10, 100, 40));
  errors_ = toolkit_test::x_error_count();  // a server reports the bad id as an error too
}

TEST_F(Cards, CacheIsEmptiedOncePastOneThousandTwentyFourCards) {
  ScopedPixmap target(10, 10, kUnder);
  for (int i = 0; i < 1025; ++i) ASSERT_TRUE(draw(target.id(), 100, 100, 103 + i, 104, 1, 0.0));
  EXPECT_EQ(xf::card_cache().size(), 1025u);
  ASSERT_TRUE(draw(target.id(), 100, 100, 103, 104, 1, 0.0));
  EXPECT_EQ(xf::card_cache().size(), 1025u) << "a hit never empties the cache";
  ASSERT_TRUE(draw(target.id(), 100, 100, 103, 105, 1, 0.0));
  EXPECT_EQ(xf::card_cache().size(), 1u);
}

// An X server cannot read back the part of a window beyond the screen edge: the card is then
// put whole and opaque, over the design's backdrop.
TEST_F(Cards, UnreadableAreaGetsTheOpaqueCard) {
  const int sw = WFXDisplayWidth(display(), screen());
  ScopedWindow window(sw - 100, toolkit_test::kWindowY + 230, 200, 100, kUnder);
  const bool readable = !read_pixels(window.id(), 0, 0, 200, 100).empty();
  errors_ = toolkit_test::x_error_count();
  if (readable) GTEST_SKIP() << "this display reads back every window pixel";
  ASSERT_TRUE(draw(window.id(), 20, 20, 160, 60));
  errors_ = toolkit_test::x_error_count();
  const xf::CardSpec card_spec = card_for(140, 40, 8, 1.0);
  int w = 0, h = 0;
  const std::vector<std::uint32_t> flat = xf::render_card(card_spec, w, h);
  const auto got = read_pixels(window.id(), 0, 0, 100, 100);
  ASSERT_FALSE(got.empty());
  const int m = xf::card_margin(card_spec);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const int cx = x - (20 - m);
      const int cy = y - (20 - m);
      const bool inside = cx >= 0 && cy >= 0 && cx < w && cy < h;
      ASSERT_EQ(got[std::size_t(y) * 100 + x], inside ? flat[std::size_t(cy) * w + cx] : kUnder)
          << x << "," << y;
    }
}
