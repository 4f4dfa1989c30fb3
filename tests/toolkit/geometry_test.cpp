#include "toolkit/fit_text.hpp"
#include "toolkit/rounded.hpp"

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using toolkit_test::ScopedDesign;
using test_support::ScopedEnv;

TEST(RadiusFor, FollowsTheDesignDefaults) {
  struct Case {
    int w, h, base, radius;
  };
  const Case cases[] = {
      {100, 34, 0, 8},     {300, 34, 0, 17}, {10, 10, 0, 5},   {720, 290, 0, 18}, {100, 34, 30, 15},
      {720, 290, 100, 44}, {50, 90, 0, 18},  {100, 34, 13, 8}, {-4, 10, 0, 0},    {0, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(xf::radius_for(c.w, c.h, c.base), c.radius) << c.w << "x" << c.h << " b" << c.base;
}

TEST(RadiusFor, PolishedControlsAlwaysUseTheSmallFactor) {
  EXPECT_EQ(xf::polished_radius(100, 34, 13), 8);
  EXPECT_EQ(xf::polished_radius(720, 290, 0), 8);
  EXPECT_EQ(xf::polished_radius(100, 34, 30), 15);
  EXPECT_EQ(xf::polished_radius(10, 6, 0), 3);
  EXPECT_EQ(xf::polished_radius(-10, 6, 0), 0);
}

TEST(DesignFormulas, InsetScalesTheCappedBase) {
  EXPECT_EQ(xf::design_inset(0), 14);
  EXPECT_EQ(xf::design_inset(20), 18);
  EXPECT_EQ(xf::design_inset(50), 36);
}

TEST(DesignFormulas, LightAndDarkRoundHalvesAwayFromZero) {
  EXPECT_EQ(xf::light({0, 128, 255}), (Srgb{18, 137, 255}));
  EXPECT_EQ(xf::dark({0, 128, 255}), (Srgb{0, 122, 242}));
  EXPECT_EQ(xf::dark({10, 30, 50}), (Srgb{10, 29, 48}));
}

namespace {

struct ContainsCase {
  int px, py;
  bool rounded, plain;
};

// Box (0, 0)-(100, 34) with radius 8.
const ContainsCase kContains[] = {
    {0, 0, false, true},    {50, 17, true, true},   {101, 17, false, false}, {100, 34, false, true},
    {100, 17, true, true},  {2, 2, false, true},    {3, 3, true, true},      {50, 0, true, true},
    {-1, 17, false, false}, {50, 35, false, false},
};

void expect_contains(bool rounded) {
  for (const ContainsCase& c : kContains)
    EXPECT_EQ(xf::rounded_contains(c.px, c.py, 0, 0, 100, 34, 8), rounded ? c.rounded : c.plain)
        << c.px << "," << c.py << (rounded ? " rounded" : " plain");
}

}  // namespace

TEST(RoundedContains, CornersAreCutOnlyWhileTheDesignIsOn) {
  {
    ScopedDesign off(false);
    ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
    expect_contains(false);
  }
  ScopedDesign on(true);
  for (const char* value : {static_cast<const char*>(nullptr), "OFF", "false", "1"}) {
    ScopedEnv env("WRENFOLD_ROUNDED", value);
    expect_contains(true);
  }
  for (const char* value : {"0", "off"}) {
    ScopedEnv env("WRENFOLD_ROUNDED", value);
    expect_contains(false);
  }
}

TEST(RoundedContains, RadiusIsLimitedToHalfTheSmallerSide) {
  ScopedDesign on(true);
  ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
  // A radius of 50 on a 20-high box acts as 10: (10, 0) lies on the cut circle's edge.
  EXPECT_TRUE(xf::rounded_contains(10, 0, 0, 0, 100, 20, 50));
  EXPECT_FALSE(xf::rounded_contains(9, 0, 0, 0, 100, 20, 50));
  EXPECT_TRUE(xf::rounded_contains(0, 0, 0, 0, 100, 20, 0));
  EXPECT_TRUE(xf::rounded_contains(0, 0, 0, 0, 100, 20, -3));
}

TEST(FitText, ShortensByBytesWithAnEllipsisWhenItFits) {
  auto eight_per_byte = [](std::string_view s) { return 8 * int(s.size()); };
  const std::tuple<const char*, int, const char*> cases[] = {
      {"abcdef", 40, "ab..."},  {"abcdef", 23, "ab"},  {"abcdef", 0, ""},
      {"abcdef", 48, "abcdef"}, {"abcdef", 24, "..."}, {"abcdef", 8, "a"},
      {"abcdef", 7, ""},        {"abcdef", -5, ""},    {"", 10, ""},
      {"abcdef", 47, "ab..."},
  };
  for (const auto& [text, max, expected] : cases)
    EXPECT_EQ(xf::fit_text_by(text, max, eight_per_byte), expected) << text << " in " << max;
}

TEST(FitText, UsesTheMeasureNotTheByteCount) {
  // A measure in which "m" is wide: the ellipsis is kept, the wide bytes go first.
  auto measure = [](std::string_view s) {
    int w = 0;
    for (char c : s) w += c == 'm' ? 20 : 4;
    return w;
  };
  EXPECT_EQ(xf::fit_text_by("aamm", 30, measure), "aa...");
  EXPECT_EQ(xf::fit_text_by("aamm", 11, measure), "aa");
}
