#include <gtest/gtest.h>

#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/widget_events.hpp"
#include "toolkit/widgets.hpp"

#include <string>
#include <vector>

using namespace toolkit_test;

namespace {

// The window's "No colour" box: (545, 172) to (740, 206), ticked at start.
struct CheckCase {
  const char* name;
  bool sensitive;
  bool inconsistent;
  std::vector<Step> steps;
  bool active;
  bool pressed;
  bool has_focus;
  std::string calls;  // callbacks in the order they ran
};

class CheckTable : public testing::TestWithParam<CheckCase> {
  ScopedDesign plain_{false};
};

TEST_P(CheckTable, LeavesTheState) {
  const CheckCase& c = GetParam();
  auto check = placed<GtkCheckButton>(545, 172, 740, 206);
  check.active = true;
  check.sensitive = c.sensitive;
  check.inconsistent = c.inconsistent;
  std::string calls;
  check.toggled = [&calls](bool on) { calls += on ? "toggled(on) " : "toggled(off) "; };
  check.changed = [&calls] { calls += "changed "; };
  run_steps(c.steps, [&](const Step& s) {
    switch (s.kind) {
      case Ev::press:
        return check_button_press(check, s.x, s.y, s.button);
      case Ev::release:
        return check_button_release(check, s.x, s.y, s.button);
      default:
        return check_button_key(check, KeySym(s.x));
    }
  });
  EXPECT_EQ(check.active, c.active);
  EXPECT_EQ(check.pressed, c.pressed);
  EXPECT_EQ(check.has_focus, c.has_focus);
  EXPECT_EQ(calls, c.calls);
  if (!c.calls.empty()) {
    EXPECT_FALSE(check.inconsistent);
  }
}

// clang-format off
const CheckCase kCheckCases[] = {
    {"ClickToggles", true, false, {press(600, 190), release(600, 190)}, false, false, true,
     "toggled(off) changed "},
    {"ReleaseOutsideDoesNotToggle", true, false, {press(600, 190), release(800, 190)}, true,
     false, true, ""},
    {"Button3ReleaseKeepsItPressed", true, false, {press(600, 190), release(600, 190, 3)}, true,
     true, true, ""},
    {"Button3PressIsNotTaken", true, false, {press(600, 190, 3, false)}, true, false, false, ""},
    {"ReleaseWhenNotPressedIsNotTaken", true, false, {release(600, 190, 1, false)}, true, false,
     false, ""},
    {"InsensitiveIgnoresPressAndKeys", false, false,
     {press(600, 190, 1, false), key(kKeySpace, nullptr, false)}, true, false, false, ""},
    {"SpaceTogglesOnceFocused", true, false,
     {key(kKeySpace, nullptr, false), press(600, 190), release(600, 190), key(kKeySpace),
      key(kKeyReturn), key('x', nullptr, false)},
     false, false, true, "toggled(off) changed toggled(on) changed toggled(off) changed "},
    {"ToggleClearsInconsistent", true, true, {press(550, 180), release(550, 180)}, false, false,
     true, "toggled(off) changed "},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CheckButton, CheckTable, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckButton, SetActiveRunsToggledOnlyOnAChange) {
  GtkCheckButton check;
  check.inconsistent = true;
  std::vector<bool> seen;
  int changed = 0;
  check.toggled = [&seen](bool on) { seen.push_back(on); };
  check.changed = [&changed] { ++changed; };
  check.set_active(false);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(check.inconsistent);
  check.set_active(true);
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(check.inconsistent);
  check.set_active(true);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(changed, 0);
}

TEST(CheckButton, HiddenBoxReleaseClearsPressWithoutToggle) {
  auto check = placed<GtkCheckButton>(545, 172, 740, 206);
  ASSERT_TRUE(check_button_press(check, 600, 190, 1));
  check.visible = false;
  EXPECT_TRUE(check_button_release(check, 600, 190, 1));
  EXPECT_FALSE(check.pressed);
  EXPECT_FALSE(check.active);  // the default record starts unticked and was not toggled
}

}  // namespace
