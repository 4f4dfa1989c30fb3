// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "toolkit/caches.hpp"
#include "toolkit/style.hpp"

#include "tests/toolkit/x_display.hpp"

#include <string>

using toolkit_test::display;
using toolkit_test::screen;

namespace {

constexpr const char* kAppFont = "-misc-fixed-medium-r-normal--13-*";

SStyle_Manager app_styles() {
  SStyle_Manager styles;
  styles.display = display();
  styles.window = toolkit_test::root();
  styles.screen = screen();
  styles.gc = WFXDefaultGC(display(), screen());
  styles.add_style_ex("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6, 1,
                      kAppFont);
  styles.add_style_ex("dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6, 1,
                      kAppFont);
  return styles;
}

}  // namespace

TEST(Styles, RegistrationResolvesColoursToPixelsAndLoadsTheFont) {
  SStyle_Manager styles = app_styles();
  ASSERT_EQ(styles.items.size(), 2u);
  const SStyle& s = styles.items[0];
  EXPECT_EQ(s.bg_pixel, 0xE1E1E1u);
  EXPECT_EQ(s.active_pixel, 0x787878u);
  EXPECT_EQ(s.border_pixel, 0x3C3C3Cu);
  EXPECT_EQ(s.fg_pixel, 0x141414u);
  EXPECT_EQ(s.bg, (Srgb{225, 225, 225}));
  EXPECT_TRUE(s.valid);
  EXPECT_EQ(s.radius, 6);
  EXPECT_EQ(s.line_width, 1u);
  ASSERT_NE(s.font, nullptr);
  EXPECT_EQ(s.font->ascent + s.font->descent, 13);
  EXPECT_EQ(s.font, styles.items[1].font) << "one font record shared through the cache";
  EXPECT_EQ(s.name, "default");
}

TEST(Styles, LookupFallsBackToTheDefaultStyle) {
  SStyle_Manager styles = app_styles();
  EXPECT_EQ(styles.resolve("").name, "default");
  EXPECT_EQ(styles.resolve("dark").name, "dark");
  EXPECT_EQ(styles.resolve("missing").name, "default");
  EXPECT_EQ(styles.resolve("Dark").name, "default");
  EXPECT_EQ(styles.resolve("dar").name, "default");
  styles.default_index = 1;
  EXPECT_EQ(styles.resolve("missing").name, "dark");
  styles.default_index = 7;
  EXPECT_EQ(styles.resolve("missing").name, "default");
  EXPECT_EQ(styles.default_index, 0);
  styles.default_index = -1;
  EXPECT_EQ(styles.resolve("").name, "default");
  EXPECT_EQ(styles.default_index, 0);
}

TEST(Styles, EmptyRegistryGivesTheEmptyFallbackStyle) {
  SStyle_Manager styles;
  const SStyle s = styles.resolve("default");
  EXPECT_FALSE(s.valid);
  EXPECT_EQ(s.line_width, 1u);
  EXPECT_EQ(s.radius, 0);
  EXPECT_EQ(s.font, nullptr);
  EXPECT_EQ(s.bg_pixel | s.active_pixel | s.border_pixel | s.fg_pixel, 0u);
  EXPECT_EQ(s.fg, (Srgb{0, 0, 0}));
  EXPECT_TRUE(s.name.empty());
}

TEST(Styles, FirstOfTwoStylesWithOneNameWins) {
  SStyle_Manager styles = app_styles();
  styles.add_style_ex("dark", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0, 1, kAppFont);
  ASSERT_EQ(styles.items.size(), 3u);
  EXPECT_EQ(styles.resolve("dark").bg, (Srgb{45, 45, 48}));
}

TEST(Styles, EmptyNameIsNeverSearched) {
  SStyle_Manager styles = app_styles();
  styles.add_style_ex("", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0, 1, kAppFont);
  styles.default_index = 1;
  EXPECT_EQ(styles.resolve("").name, "dark");
}

TEST(Styles, UnloadableFontFallsBackToFixedSilently) {
  SStyle_Manager styles = app_styles();
  testing::internal::CaptureStdout();
  styles.add_style_ex("odd", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0, 1,
                      "-nobody-nosuchfont-medium-r-normal--13-*");
  styles.add_style_ex("unnamed", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0, 1, "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(styles.items.size(), 4u);
  XFontStruct* fixed = xf::load_font_cached(display(), "fixed");
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(styles.items[2].font, fixed);
  EXPECT_EQ(styles.items[3].font, fixed);
}

TEST(Styles, FontFailureMessageListsEveryTriedName) {
  EXPECT_EQ(font_failure_message(""), "Failed to load any font (tried: fixed, helvetica)\n");
  EXPECT_EQ(font_failure_message("-x-y-*"),
            "Failed to load any font (tried: -x-y-*, fixed, helvetica)\n");
}
