// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "toolkit/caches.hpp"
#include "toolkit/card.hpp"
#include "toolkit/draw.hpp"
#include "toolkit/rounded.hpp"

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/x_display.hpp"

using toolkit_test::display;
using toolkit_test::read_pixels;
using toolkit_test::screen;
using toolkit_test::ScopedDesign;
using test_support::ScopedEnv;
using toolkit_test::ScopedPixmap;

namespace {

constexpr std::uint32_t kUnder = 0x102030;

SStyle plain_style(int radius, int line_width = 1) {
  SStyle s;
  s.bg = {170, 0, 0};
  s.bg_pixel = 0xAA0000;
  s.border = {0, 0, 187};
  s.border_pixel = 0x0000BB;
  s.fg = {255, 255, 255};
  s.fg_pixel = 0xFFFFFF;
  s.valid = true;
  s.radius = radius;
  s.line_width = static_cast<std::uint32_t>(line_width);
  s.name = "test";
  return s;
}

GC gc() { return WFXDefaultGC(display(), screen()); }

std::uint32_t pixel_at(Drawable d, int x, int y) { return read_pixels(d, x, y, 1, 1).at(0); }

bool unchanged(Drawable d, int w, int h, const std::vector<std::uint32_t>& before) {
  return read_pixels(d, 0, 0, w, h) == before;
}

class Shapes : public testing::Test {
 protected:
  void SetUp() override {
    xf::card_cache().clear();
    xf::rounded_fill_rect() = {};
  }
  ScopedEnv rounded_{"WRENFOLD_ROUNDED", nullptr};
};

}  // namespace

TEST_F(Shapes, SquareFillCoversExactlyTheBox) {
  ScopedDesign off(false);
  ScopedPixmap target(60, 50, kUnder);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(0), 10, 10, 50, 40);
  const auto got = read_pixels(target.id(), 0, 0, 60, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 10 && x < 50 && y >= 10 && y < 40;
      ASSERT_EQ(got[std::size_t(y) * 60 + x], inside ? 0xAA0000u : kUnder) << x << "," << y;
    }
  EXPECT_EQ(xf::rounded_fill_rect().drawn, 0);
  EXPECT_EQ(xf::rounded_fill_rect().x1, 50);
}

TEST_F(Shapes, RoundedFillCutsItsCornersUnlessTheBoxIsTooSmall) {
  ScopedDesign off(false);
  ScopedPixmap target(60, 50, kUnder);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(6), 10, 10, 50, 40);
  EXPECT_EQ(pixel_at(target.id(), 10, 10), kUnder);
  EXPECT_EQ(pixel_at(target.id(), 49, 39), kUnder);
  EXPECT_EQ(pixel_at(target.id(), 16, 10), 0xAA0000u);
  EXPECT_EQ(pixel_at(target.id(), 10, 16), 0xAA0000u);
  EXPECT_EQ(pixel_at(target.id(), 30, 25), 0xAA0000u);
  // 2 x 6 = 12 does not fit into 10: a plain rectangle, corners included.
  ScopedPixmap small(30, 30, kUnder);
  xf::fill_rounded_rect(display(), small.id(), gc(), plain_style(6), 5, 5, 15, 15);
  EXPECT_EQ(pixel_at(small.id(), 5, 5), 0xAA0000u);
  EXPECT_EQ(pixel_at(small.id(), 14, 14), 0xAA0000u);
  EXPECT_EQ(pixel_at(small.id(), 15, 15), kUnder);
}

TEST_F(Shapes, EmptyBoxDrawsNothing) {
  ScopedDesign off(false);
  ScopedPixmap target(40, 40, kUnder);
  const auto before = read_pixels(target.id(), 0, 0, 40, 40);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(0), 30, 30, 10, 10);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(0), 10, 10, 10, 30);
  EXPECT_TRUE(unchanged(target.id(), 40, 40, before));
}

TEST_F(Shapes, SquareOutlineFramesTheBoxEdges) {
  ScopedDesign off(false);
  ScopedPixmap target(60, 50, kUnder);
  xf::draw_rounded_outline(display(), target.id(), gc(), plain_style(0), 10, 10, 50, 40);
  for (auto [x, y] : {std::pair{30, 10}, {50, 25}, {10, 25}, {30, 40}})
    EXPECT_EQ(pixel_at(target.id(), x, y), 0x0000BBu) << x << "," << y;
  EXPECT_EQ(pixel_at(target.id(), 30, 25), kUnder);
  EXPECT_EQ(pixel_at(target.id(), 30, 9), kUnder);
}

TEST_F(Shapes, RoundedOutlineLeavesTheCornersOpen) {
  ScopedDesign off(false);
  ScopedPixmap target(60, 50, kUnder);
  xf::draw_rounded_outline(display(), target.id(), gc(), plain_style(6), 10, 10, 50, 40);
  EXPECT_EQ(pixel_at(target.id(), 30, 10), 0x0000BBu);
  EXPECT_EQ(pixel_at(target.id(), 10, 25), 0x0000BBu);
  EXPECT_EQ(pixel_at(target.id(), 10, 10), kUnder);
  EXPECT_EQ(pixel_at(target.id(), 50, 40), kUnder);
}

TEST_F(Shapes, ThemedFillIsACardAndItsEdgeBandIsTheOutline) {
  ScopedDesign on(true);
  ScopedPixmap target(200, 120, kUnder);
  const SStyle style = plain_style(6);
  xf::fill_rounded_rect(display(), target.id(), gc(), style, 40, 30, 140, 64);
  const xf::RoundedFillMarker m = xf::rounded_fill_rect();
  EXPECT_EQ(m.drawn, 1);
  EXPECT_EQ(m.x0, 40);
  EXPECT_EQ(m.y0, 30);
  EXPECT_EQ(m.x1, 140);
  EXPECT_EQ(m.y1, 64);
  ASSERT_EQ(xf::card_cache().size(), 1u);
  const xf::CardKey& key = xf::card_cache().begin()->first;
  EXPECT_EQ(key.top, xf::light(style.bg));
  EXPECT_EQ(key.bottom, xf::dark(style.bg));
  EXPECT_EQ(key.border, style.border);
  EXPECT_EQ(key.radius, xf::radius_for(100, 34, 0));
  EXPECT_DOUBLE_EQ(key.shadow_alpha, 0.5 * xf::design_ref().shadow_strength);

  const auto before = read_pixels(target.id(), 0, 0, 200, 120);
  xf::draw_rounded_outline(display(), target.id(), gc(), style, 40, 30, 140, 64);
  EXPECT_TRUE(unchanged(target.id(), 200, 120, before));
  EXPECT_EQ(xf::rounded_fill_rect().drawn, 0);
  // The marker is spent: a second outline of the same box is drawn.
  xf::draw_rounded_outline(display(), target.id(), gc(), style, 40, 30, 140, 64);
  EXPECT_EQ(pixel_at(target.id(), 90, 30), 0x0000BBu);
}

TEST_F(Shapes, WideOutlineIsDrawnOverACard) {
  ScopedDesign on(true);
  ScopedPixmap target(200, 120, kUnder);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(6), 40, 30, 140, 64);
  xf::draw_rounded_outline(display(), target.id(), gc(), plain_style(6, 2), 40, 30, 140, 64);
  EXPECT_EQ(xf::rounded_fill_rect().drawn, 0);
  EXPECT_EQ(pixel_at(target.id(), 90, 30), 0x0000BBu);
}

TEST_F(Shapes, OutlineOfAnotherBoxIgnoresTheMarker) {
  ScopedDesign on(true);
  ScopedPixmap target(200, 120, kUnder);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(6), 40, 30, 140, 64);
  xf::draw_rounded_outline(display(), target.id(), gc(), plain_style(6), 40, 30, 141, 64);
  EXPECT_EQ(pixel_at(target.id(), 90, 30), 0x0000BBu);
}

TEST_F(Shapes, RoundedOffDrawsPlainShapesWithATheme) {
  ScopedDesign on(true);
  ScopedEnv off("WRENFOLD_ROUNDED", "off");
  ScopedPixmap target(60, 50, kUnder);
  xf::fill_rounded_rect(display(), target.id(), gc(), plain_style(0), 10, 10, 50, 40);
  xf::draw_polished_control(display(), target.id(), gc(), plain_style(0), 10, 10, 50, 40);
  EXPECT_EQ(xf::card_cache().size(), 0u);
  EXPECT_EQ(xf::rounded_fill_rect().drawn, 0);
  EXPECT_EQ(pixel_at(target.id(), 30, 25), 0xAA0000u);
  EXPECT_EQ(pixel_at(target.id(), 30, 10), 0x0000BBu);
}

TEST_F(Shapes, InvalidStyleNeverGetsACard) {
  ScopedDesign on(true);
  ScopedPixmap target(60, 50, kUnder);
  SStyle style = plain_style(0);
  style.valid = false;
  xf::fill_rounded_rect(display(), target.id(), gc(), style, 10, 10, 50, 40);
  EXPECT_EQ(xf::card_cache().size(), 0u);
  EXPECT_EQ(pixel_at(target.id(), 30, 25), 0xAA0000u);
}

TEST_F(Shapes, PolishedControlIsOneCardWithAFullShadow) {
  ScopedDesign on(true);
  ScopedPixmap target(200, 120, kUnder);
  xf::draw_polished_control(display(), target.id(), gc(), plain_style(6), 20, 20, 320, 54);
  ASSERT_EQ(xf::card_cache().size(), 1u);
  const xf::CardKey& key = xf::card_cache().begin()->first;
  EXPECT_EQ(key.radius, xf::polished_radius(300, 34, 0));
  EXPECT_EQ(key.radius, 8) << "the small factor even for a wide button";
  EXPECT_DOUBLE_EQ(key.shadow_alpha, xf::design_ref().shadow_strength);
}

TEST_F(Shapes, PlainPolishedControlIsFillAndFrame) {
  ScopedDesign off(false);
  ScopedPixmap target(60, 50, kUnder);
  xf::draw_polished_control(display(), target.id(), gc(), plain_style(0), 10, 10, 50, 40);
  EXPECT_EQ(pixel_at(target.id(), 30, 25), 0xAA0000u);
  EXPECT_EQ(pixel_at(target.id(), 30, 10), 0x0000BBu);
}

TEST_F(Shapes, ShellWithoutThemeFillsInTheCurrentForeground) {
  ScopedDesign off(false);
  ScopedPixmap target(40, 40, kUnder);
  XSetForeground(display(), gc(), 0x00FF00);
  xf::shell_rounded_flag() = true;
  xf::draw_shell(display(), target.id(), gc(), plain_style(6), {255, 255, 255}, true, 0.0, 5, 5, 20,
                 20, true);
  EXPECT_FALSE(xf::shell_rounded_flag());
  EXPECT_EQ(pixel_at(target.id(), 5, 5), 0x00FF00u);
  EXPECT_EQ(pixel_at(target.id(), 19, 19), 0x00FF00u);
  EXPECT_EQ(pixel_at(target.id(), 20, 20), kUnder);
}

TEST_F(Shapes, ThemedShellTurnsWhiteIntoTheStyleBackground) {
  ScopedDesign on(true);
  ScopedPixmap target(40, 40, kUnder);
  const SStyle style = plain_style(6);
  xf::draw_shell(display(), target.id(), gc(), style, {255, 255, 255}, true, 0.0, 5, 5, 20, 20,
                 true);
  EXPECT_TRUE(xf::shell_rounded_flag());
  ASSERT_EQ(xf::card_cache().size(), 1u);
  const xf::CardKey& key = xf::card_cache().begin()->first;
  EXPECT_EQ(key.top, xf::light(style.bg));
  EXPECT_EQ(key.border, style.border);
  EXPECT_EQ(key.shadow_alpha, 0.0);
}

TEST_F(Shapes, ShellOfAnInvalidStyleDarkensTheFillForItsEdge) {
  ScopedDesign on(true);
  ScopedPixmap target(40, 40, kUnder);
  SStyle style = plain_style(6);
  style.valid = false;
  xf::draw_shell(display(), target.id(), gc(), style, {255, 255, 255}, true, 0.5, 5, 5, 20, 20,
                 true);
  ASSERT_EQ(xf::card_cache().size(), 1u);
  const xf::CardKey& key = xf::card_cache().begin()->first;
  EXPECT_EQ(key.top, xf::light({255, 255, 255}));
  EXPECT_EQ(key.border, (Srgb{199, 199, 199}));
}

TEST_F(Shapes, UnpolishedShellIsAPlainFillEvenWithATheme) {
  ScopedDesign on(true);
  ScopedPixmap target(40, 40, kUnder);
  XSetForeground(display(), gc(), 0x00FF00);
  xf::draw_shell(display(), target.id(), gc(), plain_style(6), {255, 255, 255}, false, 0.0, 5, 5,
                 20, 20, true);
  EXPECT_FALSE(xf::shell_rounded_flag());
  EXPECT_EQ(xf::card_cache().size(), 0u);
  EXPECT_EQ(pixel_at(target.id(), 5, 5), 0x00FF00u);
}

TEST(FitTextWithFont, MeasuresInTheStyleFont) {
  SStyle style = plain_style(0);
  style.font = xf::load_font_cached(display(), "fixed");
  ASSERT_NE(style.font, nullptr);
  const int cw = XTextWidth(style.font, "a", 1);
  ASSERT_GT(cw, 0);
  EXPECT_EQ(xf::fit_text(style, "abcdef", 6 * cw), "abcdef");
  EXPECT_EQ(xf::fit_text(style, "abcdef", 5 * cw), "ab...");
  EXPECT_EQ(xf::fit_text(style, "abcdef", 3 * cw - 1), "ab");
  style.font = nullptr;
  EXPECT_EQ(xf::fit_text(style, "abcdef", 40), "ab...");
  EXPECT_EQ(xf::fit_text(style, "abcdef", 23), "ab");
}
