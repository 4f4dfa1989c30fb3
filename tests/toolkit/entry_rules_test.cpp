#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/widget_events.hpp"
#include "toolkit/entry_rules.hpp"

#include <string>
#include <vector>

using namespace toolkit_test;
using test_support::ScopedEnv;

namespace {

// The window's file entry, (145, 12) to (740, 44): 595 wide, text left 153, view 579.
constexpr int kLeft = 153;
constexpr int kMid = 28;

struct EntryStart {
  const char* text;
  int cursor;
  int anchor;
  bool has_focus = true;
  bool editable = true;
  bool sensitive = true;
  bool digits_only = false;
  int case_mode = 0;
  int max_length = 0;
  bool select_on_click = false;
  bool with_activate = true;
};

struct EntryCase {
  const char* name;
  EntryStart start;
  std::vector<Step> steps;
  const char* text;
  int cursor;
  int anchor;
  int scroll;
  int changed;
  int activated;
};

class EntryTable : public testing::TestWithParam<EntryCase> {
  ScopedDesign plain_{false};
};

TEST_P(EntryTable, LeavesTheState) {
  const EntryCase& c = GetParam();
  auto entry = placed<GtkEntry>(145, 12, 740, 44);
  entry.text = c.start.text;
  entry.cursor = c.start.cursor;
  entry.anchor = c.start.anchor;
  entry.has_focus = c.start.has_focus;
  entry.editable = c.start.editable;
  entry.sensitive = c.start.sensitive;
  entry.digits_only = c.start.digits_only;
  entry.case_mode = c.start.case_mode;
  entry.max_length = c.start.max_length;
  entry.select_on_click = c.start.select_on_click;
  int changed = 0;
  int activated = 0;
  entry.changed = [&changed] { ++changed; };
  if (c.start.with_activate) entry.activate = [&activated] { ++activated; };
  run_steps(c.steps, [&](const Step& s) {
    switch (s.kind) {
      case Ev::press:
        return entry_press(entry, eight(), s.x, s.y, s.button) != 0;
      case Ev::motion:
        return entry_motion(entry, eight(), s.x);
      case Ev::release:
        return entry.selecting = false;
      default:
        return entry_key(entry, eight(), KeySym(s.x), s.text);
    }
  });
  EXPECT_EQ(entry.text, c.text);
  EXPECT_EQ(entry.cursor, c.cursor);
  EXPECT_EQ(entry.anchor, c.anchor);
  EXPECT_EQ(entry.scroll, c.scroll);
  EXPECT_EQ(changed, c.changed);
  EXPECT_EQ(activated, c.activated);
}

const std::string k100(100, 'x');
const std::string k100y = k100 + "y";

// clang-format off
const EntryCase kEntryCases[] = {
    {"NeverClickedTakesNoKeys", {"", 0, 0, false},
     {typed("a", false), key(kKeyHome, nullptr, false)}, "", 0, 0, 0, 0, 0},
    {"TypingReplacesTheSelection", {"abc", 3, 1}, {typed("x")}, "ax", 2, 2, 0, 1, 0},
    {"BackSpaceAtStartChangesNothing", {"abc", 0, 0}, {key(kKeyBackSpace)}, "abc", 0, 0, 0, 0, 0},
    {"BackSpaceDeletesBeforeTheCursor", {"abc", 2, 2}, {key(kKeyBackSpace)}, "ac", 1, 1, 0, 1, 0},
    {"BackSpaceDeletesTheSelection", {"abcdef", 1, 4}, {key(kKeyBackSpace)}, "aef", 1, 1, 0, 1, 0},
    {"DeleteAtEndChangesNothing", {"abc", 3, 3}, {key(kKeyDelete)}, "abc", 3, 3, 0, 0, 0},
    {"DeleteRemovesTheByteAtTheCursor", {"abc", 0, 0}, {key(kKeyDelete)}, "bc", 0, 0, 0, 1, 0},
    {"DigitsOnlyFiltersTypedText", {"", 0, 0, true, true, true, true}, {typed("a1b2"), typed("x")},
     "12", 2, 2, 0, 2, 0},
    {"MaxLengthRefusesButStillReportsChanged", {"abcd", 4, 4, true, true, true, false, 0, 4},
     {typed("e")}, "abcd", 4, 4, 0, 1, 0},
    {"MaxLengthStopsInsideOneKey", {"ab", 2, 2, true, true, true, false, 0, 4}, {typed("cdef")},
     "abcd", 4, 4, 0, 1, 0},
    {"CaseModeUpper", {"", 0, 0, true, true, true, false, 1}, {typed("aZ9")}, "AZ9", 3, 3, 0, 1, 0},
    {"CaseModeLower", {"", 0, 0, true, true, true, false, 2}, {typed("aZ9")}, "az9", 3, 3, 0, 1, 0},
    {"UnprintableTextIsNotTaken", {"ab", 1, 1}, {typed("\t", false), key(kKeyUp, nullptr, false)},
     "ab", 1, 1, 0, 0, 0},
    {"PrintableFirstByteSkipsTheRest", {"", 0, 0}, {typed("a\tb")}, "ab", 2, 2, 0, 1, 0},
    {"ReturnRunsActivate", {"ab", 1, 1}, {key(kKeyReturn), key(kKeyKpEnter)}, "ab", 1, 1, 0, 0, 2},
    {"ReturnWithoutCallbackIsStillTaken",
     {"ab", 1, 1, true, true, true, false, 0, 0, false, false},
     {key(kKeyReturn)}, "ab", 1, 1, 0, 0, 0},
    {"LeftAndRightCollapseTheSelection", {"hello", 4, 1}, {key(kKeyLeft)}, "hello", 1, 1, 0, 0, 0},
    {"RightGoesToTheSelectionEnd", {"hello", 1, 4}, {key(kKeyRight), key(kKeyRight)}, "hello", 5,
     5, 0, 0, 0},
    {"LeftStopsAtZero", {"ab", 0, 0}, {key(kKeyLeft)}, "ab", 0, 0, 0, 0, 0},
    {"ReadOnlyStillNavigates", {"abc", 1, 1, true, false},
     {key(kKeyBackSpace, nullptr, false), typed("x", false), key(kKeyEnd)}, "abc", 3, 3, 0, 0, 0},
    {"InsensitiveTakesNothing", {"abc", 1, 1, true, true, false}, {key(kKeyEnd, nullptr, false)},
     "abc", 1, 1, 0, 0, 0},
    {"TypingPastTheEdgeScrollsAndHomeScrollsBack", {k100.c_str(), 100, 100},
     {key(kKeyEnd), typed("y")}, k100y.c_str(), 101, 101, 808 - 579, 1, 0},
    {"HomeScrollsBackToZero", {k100.c_str(), 100, 100}, {key(kKeyEnd), key(kKeyHome)},
     k100.c_str(), 0, 0, 0, 0,
     0},
    // Carets sit at 153 + 8n: half-way between two of them the left one wins.
    {"PressHalfWayPicksTheLeftCaret", {"abcd", 0, 0, false}, {press(kLeft + 4, kMid)}, "abcd", 0,
     0, 0, 0, 0},
    {"PressPastHalfWayPicksTheRightCaret", {"abcd", 0, 0, false}, {press(kLeft + 5, kMid)},
     "abcd", 1, 1, 0, 0, 0},
    {"PressFarRightPicksTheEnd", {"abcd", 0, 0, false}, {press(700, kMid)}, "abcd", 4, 4, 0, 0,
     0},
    {"PressOutsideOrButton3IsNotTaken", {"abcd", 0, 0, false},
     {press(741, kMid, 1, false), press(200, kMid, 3, false), typed("x", false)}, "abcd", 0, 0, 0,
     0, 0},
    {"DragSelectsFromThePressOn", {"abcdef", 0, 0, false},
     {press(kLeft + 8, kMid), motion(kLeft + 40), release(0, 0, 1, false), motion(kLeft, false)},
     "abcdef", 5, 1, 0, 0, 0},
    {"SelectOnClickTakesTheWholeText", {"abcdef", 0, 0, false, true, true, false, 0, 0, true},
     {press(kLeft + 8, kMid), typed("z")}, "z", 1, 1, 0, 1, 0},
    {"PressThenTypeInsertsAtTheCaret", {"ad", 2, 2, false},
     {press(kLeft + 8, kMid), typed("bc")}, "abcd", 3, 3, 0, 1, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Entry, EntryTable, testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Entry, SetTextFiltersCutsAndDoesNotReportChanged) {
  ScopedDesign plain(false);
  auto entry = placed<GtkEntry>(145, 12, 740, 44);
  int changed = 0;
  entry.changed = [&changed] { ++changed; };
  entry.digits_only = true;
  entry.max_length = 3;
  entry.scroll = 50;
  entry_set_text(entry, eight(), "a1b2c3d4");
  EXPECT_EQ(entry.text, "123");
  EXPECT_EQ(entry.cursor, 3);
  EXPECT_EQ(entry.anchor, 3);
  EXPECT_EQ(entry.scroll, 0);
  EXPECT_EQ(changed, 0);
  entry.digits_only = false;
  entry.max_length = 0;
  entry.case_mode = 1;
  entry_set_text(entry, eight(), std::string(100, 'q'));
  EXPECT_EQ(entry.text, std::string(100, 'Q'));
  EXPECT_EQ(entry.scroll, 800 - 579);
}

TEST(Entry, TheRecordStartsWithItsSampleText) {
  GtkEntry entry;
  EXPECT_EQ(entry.type_name, "GtkEntry");
  EXPECT_EQ(entry.placeholder, "Type here...");
  EXPECT_EQ(entry.cursor, static_cast<int>(entry.text.size()));
  entry_set_text(entry, eight(), "");
  EXPECT_EQ(entry.cursor, 0);
  EXPECT_EQ(entry.anchor, 0);
}

TEST(Entry, AlignmentShiftsTheTextLeft) {
  ScopedDesign plain(false);
  auto entry = placed<GtkEntry>(145, 12, 740, 44);
  entry.text = "abcd";  // 32 wide: free width 740 - (145 + 16 + 32) = 547
  EXPECT_EQ(entry_text_left(entry, eight()), kLeft);
  entry.alignment = 1;
  EXPECT_EQ(entry_text_left(entry, eight()), kLeft + 273);
  entry.alignment = 2;
  EXPECT_EQ(entry_text_left(entry, eight()), kLeft + 547);
  entry.text.clear();
  EXPECT_EQ(entry_text_left(entry, eight()), kLeft);
}

TEST(Entry, RoundedDesignWidensTheInset) {
  ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
  ScopedDesign rounded(true);
  auto entry = placed<GtkEntry>(145, 12, 740, 44);
  EXPECT_EQ(entry_inset(), 14);
  EXPECT_EQ(entry_view_width(entry), 595 - 28);
  EXPECT_EQ(entry_text_left(entry, eight()), 145 + 14);
}

TEST(Entry, PositionsOutsideAReplacedTextAreClampedBeforeEditing) {
  ScopedDesign plain(false);
  auto entry = placed<GtkEntry>(145, 12, 740, 44);
  entry.has_focus = true;
  entry.text = "ab";  // replaced directly, cursor and anchor still at 11
  EXPECT_TRUE(entry_key(entry, eight(), kKeyBackSpace, nullptr));
  EXPECT_EQ(entry.text, "a");
  EXPECT_EQ(entry.cursor, 1);
}

}  // namespace
