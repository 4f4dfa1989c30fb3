#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/widget_events.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <string>
#include <vector>

using namespace toolkit_test;
using test_support::ScopedEnv;

namespace {

// The window's "Dump file" button: (20, 172) to (160, 206).
struct ButtonCase {
  const char* name;
  bool sensitive;
  bool visible;
  std::int32_t response_id;
  std::vector<Step> steps;
  bool pressed;
  bool has_focus;
  int clicks;
  bool response_pending;
};

class ButtonTable : public testing::TestWithParam<ButtonCase> {
  ScopedDesign plain_{false};
};

TEST_P(ButtonTable, LeavesTheState) {
  const ButtonCase& c = GetParam();
  auto button = placed<GtkButton>(20, 172, 160, 206);
  button.sensitive = c.sensitive;
  button.visible = c.visible;
  button.response_id = c.response_id;
  int clicks = 0;
  button.clicked = [&clicks] { ++clicks; };
  run_steps(c.steps, [&](const Step& s) {
    switch (s.kind) {
      case Ev::press:
        return button.on_button_press(s.x, s.y, s.button);
      case Ev::release:
        return button.on_button_release(s.x, s.y, s.button);
      default:
        return button.on_key(KeySym(s.x), s.text);
    }
  });
  EXPECT_EQ(button.pressed, c.pressed);
  EXPECT_EQ(button.has_focus, c.has_focus);
  EXPECT_EQ(clicks, c.clicks);
  EXPECT_EQ(button.response_pending, c.response_pending);
  EXPECT_EQ(button.response, c.response_pending ? c.response_id : 0);
}

// clang-format off
const ButtonCase kButtonCases[] = {
    {"ClickInside", true, true, 0, {press(50, 180), release(60, 190)}, false, true, 1, false},
    {"ReleaseOutsideDoesNotClick", true, true, 0, {press(50, 180), release(300, 190)}, false,
     true, 0, false},
    {"ReleaseOnEdgeIsInside", true, true, 0, {press(160, 206), release(160, 206)}, false, true,
     1, false},
    {"ReleaseWithButton3KeepsPressed", true, true, 0,
     {press(50, 180), release(50, 180, 3, false)}, true, true, 0, false},
    {"PressWithButton3IsIgnored", true, true, 0, {press(50, 180, 3, false)}, false, false, 0,
     false},
    {"PressOutsideIsIgnored", true, true, 0, {press(161, 180, 1, false)}, false, false, 0, false},
    {"InsensitivePressSetsNothing", false, true, 0,
     {press(50, 180, 1, false), release(50, 180, 1, false)}, false, false, 0, false},
    {"InvisiblePressIsIgnored", true, false, 0, {press(50, 180, 1, false)}, false, false, 0,
     false},
    {"ReleaseWithoutPressIsNotTaken", true, true, 0, {release(50, 180, 1, false)}, false, false,
     0, false},
    {"KeyWithoutFocusIsNotTaken", true, true, 0, {key(kKeyReturn, nullptr, false)}, false,
     false, 0, false},
    {"ReturnAndSpaceActivateAfterFocus", true, true, 0,
     {press(50, 180), release(50, 180), key(kKeyReturn), key(kKeySpace),
      key('a', "a", false)},
     false, true, 3, false},
    {"ResponseIsStoredOnActivation", true, true, 7, {press(50, 180), release(50, 180)}, false,
     true, 1, true},
    {"ResponseNotStoredWithoutActivation", true, true, 7, {press(50, 180), release(0, 0)},
     false, true, 0, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Button, ButtonTable, testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Button, FocusedButtonThatTurnedInsensitiveIgnoresKeys) {
  auto button = placed<GtkButton>(20, 172, 160, 206);
  int clicks = 0;
  button.clicked = [&clicks] { ++clicks; };
  ASSERT_TRUE(button.on_button_press(50, 180, 1));
  button.sensitive = false;
  EXPECT_FALSE(button.on_key(kKeyReturn));
  EXPECT_FALSE(button.on_button_release(300, 300, 3));
  EXPECT_TRUE(button.on_button_release(300, 300, 1));
  EXPECT_EQ(clicks, 0);
}

TEST(Button, HiddenFocusedButtonStillTakesKeys) {
  auto button = placed<GtkButton>(20, 172, 160, 206);
  int clicks = 0;
  button.clicked = [&clicks] { ++clicks; };
  button.has_focus = true;
  button.visible = false;
  EXPECT_TRUE(button.on_key(kKeySpace));
  EXPECT_EQ(clicks, 1);
}

TEST(Button, TwoButtonsPressedInTurnBothKeepFocus) {
  auto dump = placed<GtkButton>(20, 172, 160, 206);
  auto selftest = placed<GtkButton>(170, 172, 310, 206);
  EXPECT_TRUE(dump.on_button_press(30, 180, 1));
  EXPECT_TRUE(dump.on_button_release(30, 180, 1));
  EXPECT_FALSE(dump.on_button_press(200, 180, 1));
  EXPECT_TRUE(selftest.on_button_press(200, 180, 1));
  EXPECT_TRUE(dump.has_focus);
  EXPECT_TRUE(selftest.has_focus);
}

TEST(Button, CornerPixelIsOutsideOnlyWhileRounded) {
  auto button = placed<GtkButton>(20, 172, 160, 206);
  {
    ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
    ScopedDesign rounded(true);
    EXPECT_FALSE(button.on_button_press(20, 172, 1));
    EXPECT_TRUE(button.on_button_press(90, 172, 1));
  }
  button.pressed = false;
  ScopedEnv env("WRENFOLD_ROUNDED", "off");
  ScopedDesign rounded(true);
  EXPECT_TRUE(button.on_button_press(20, 172, 1));
}

TEST(Button, CaptionPlacement) {
  // Centred in a wide box, clamped to the right inset, at the left inset when too wide.
  EXPECT_EQ(button_text_x(20, 160, 2, 60), 60);
  EXPECT_EQ(button_text_x(0, 10, 2, 4), 3);
  EXPECT_EQ(button_text_x(0, 10, 2, 8), 2);
  EXPECT_EQ(button_text_x(0, 10, 2, 20), 2);
  EXPECT_EQ(widget_baseline(172, 34, 11, 2), 172 + 21);
  EXPECT_EQ(widget_baseline(0, 0, 0, 3), -2);  // floor, not truncation
}

}  // namespace
