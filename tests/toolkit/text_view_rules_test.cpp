#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/widget_events.hpp"
#include "toolkit/text_view_line_rules.hpp"
#include "toolkit/text_view_rules.hpp"

#include <string>
#include <vector>

using namespace toolkit_test;
using test_support::ScopedEnv;

namespace {

// The same widths, but every run goes through the exact measure: the slow path of the line
// breaker must agree with the summing one.
const TextMetrics& eight_exact() {
  static const TextMetrics m = [] {
    TextMetrics exact = uniform_metrics(8);
    exact.byte_width.fill(-1);
    exact.key = 2;
    return exact;
  }();
  return m;
}

struct BreakCase {
  const char* name;
  const char* text;
  int wrap_width;
  std::vector<DisplayLine> lines;
};

class Breaking : public testing::TestWithParam<BreakCase> {};

TEST_P(Breaking, CutsTheTextIntoDisplayLines) {
  std::vector<DisplayLine> out{{7, 7}};
  text_view_break_lines(GetParam().text, GetParam().wrap_width, eight(), out);
  EXPECT_EQ(out, GetParam().lines);
  text_view_break_lines(GetParam().text, GetParam().wrap_width, eight_exact(), out);
  EXPECT_EQ(out, GetParam().lines);
}

const std::string k100(100, 'x');
const std::string k88(88, 'x');
const std::string kTwoLines = "ab\n" + std::string(10, 'y');

const BreakCase kBreakCases[] = {
    {"EmptyTextHasOneEmptyLine", "", 704, {{0, 0}}},
    {"NewlinesBelongToNoLine", "ab\ncd", 704, {{0, 2}, {3, 2}}},
    {"TrailingNewlineGivesAnEmptyLastLine", "ab\n", 704, {{0, 2}, {3, 0}}},
    {"OnlyNewlines", "\n\n", 704, {{0, 0}, {1, 0}, {2, 0}}},
    // 704 pixels hold 88 bytes of 8 pixels.
    {"LongLineBreaksAt88Bytes", k100.c_str(), 704, {{0, 88}, {88, 12}}},
    {"ExactFitIsNotBroken", k88.c_str(), 704, {{0, 88}}},
    {"SpaceBreakKeepsTheSpace", "aaa bbb", 40, {{0, 4}, {4, 3}}},
    {"LastFittingSpaceWins", "a b c dddd", 48, {{0, 6}, {6, 4}}},
    {"WordLongerThanALineIsCut", "ab cdefghijkl", 40, {{0, 3}, {3, 5}, {8, 5}}},
    {"NarrowWidthTakesOneByteAPiece", "abc", 12, {{0, 1}, {1, 1}, {2, 1}}},
    {"ZeroWidthTurnsWrappingOff", k100.c_str(), 0, {{0, 100}}},
    {"SecondLogicalLineWrapsToo", kTwoLines.c_str(), 40, {{0, 2}, {3, 5}, {8, 5}}},
};

INSTANTIATE_TEST_SUITE_P(TextView, Breaking, testing::ValuesIn(kBreakCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextView, CaretAtABreakBelongsToTheEarlierLine) {
  const std::vector<DisplayLine> lines{{0, 88}, {88, 12}};
  EXPECT_EQ(text_view_caret_line(lines, 0), 0);
  EXPECT_EQ(text_view_caret_line(lines, 88), 0);
  EXPECT_EQ(text_view_caret_line(lines, 89), 1);
  EXPECT_EQ(text_view_caret_line(lines, 500), 1);
}

TEST(TextView, WindowViewMetrics) {
  ScopedDesign plain(false);
  auto view = placed<GtkTextView>(20, 242, 740, 512);
  EXPECT_EQ(view.pad_px(), 6);
  EXPECT_EQ(text_view_wrap_width(view), 704);
  EXPECT_EQ(text_view_visible_rows(view, eight()), (270 - 12) / 16);
  view.wrap = false;
  EXPECT_EQ(text_view_wrap_width(view), 0);
  auto narrow = placed<GtkTextView>(0, 0, 26, 20);  // 26 - 12 - 4 = 10: too narrow to wrap
  EXPECT_EQ(text_view_wrap_width(narrow), 0);
  EXPECT_EQ(text_view_visible_rows(narrow, eight()), 1);
}

TEST(TextView, RoundedDesignRaisesTheInset) {
  ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
  ScopedDesign rounded(true);
  auto view = placed<GtkTextView>(20, 242, 740, 512);
  EXPECT_EQ(view.pad_px(), 14);
  view.pad = 20;
  EXPECT_EQ(view.pad_px(), 20);
}

TEST(TextView, AlignmentPlacesShortLines) {
  ScopedDesign plain(false);
  auto view = placed<GtkTextView>(20, 242, 740, 512);
  view.text = "abcd";
  const DisplayLine line{0, 4};  // free width 740 - (20 + 12 + 32) = 676
  EXPECT_EQ(text_view_line_x(view, eight(), line), 26);
  view.alignment = 1;
  EXPECT_EQ(text_view_line_x(view, eight(), line), 26 + 338);
  view.alignment = 2;
  EXPECT_EQ(text_view_line_x(view, eight(), line), 26 + 676);
}

TEST(TextView, LinesFollowEveryChangeOfTheText) {
  ScopedDesign plain(false);
  auto view = placed<GtkTextView>(20, 242, 740, 512);
  view.text = std::string(100, 'x');
  EXPECT_EQ(text_view_lines(view, eight()).size(), 2u);
  view.text[50] = '\n';
  EXPECT_EQ(text_view_lines(view, eight()), (std::vector<DisplayLine>{{0, 50}, {51, 49}}));
  view.x1 = 100;  // wrap width 64: eight bytes a line
  EXPECT_EQ(text_view_lines(view, eight()).size(), 7u + 7u);
  view.wrap = false;
  EXPECT_EQ(text_view_lines(view, eight()).size(), 2u);
  const TextMetrics wide = uniform_metrics(100);
  view.wrap = true;
  EXPECT_EQ(text_view_lines(view, wide).size(), 99u);  // every byte wider than a line
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + std::to_string(i);
  return text;
}

struct ViewStart {
  const char* text;
  int cursor = 0;
  int top_row = 0;
  bool editable = true;
  int max_length = 0;
  bool has_focus = true;
  bool accepts_return = true;
};

struct ViewCase {
  const char* name;
  ViewStart start;
  std::vector<Step> steps;
  const char* text;
  int cursor;
  int top_row;
  int changed;
};

class ViewTable : public testing::TestWithParam<ViewCase> {
  ScopedDesign plain_{false};
};

// The window's view (20, 242) to (740, 512): 16 rows of 16 pixels from y 248, lines at x 26.
TEST_P(ViewTable, LeavesTheState) {
  const ViewCase& c = GetParam();
  auto view = placed<GtkTextView>(20, 242, 740, 512);
  view.text = c.start.text;
  view.cursor = c.start.cursor;
  view.top_row = c.start.top_row;
  view.editable = c.start.editable;
  view.max_length = c.start.max_length;
  view.has_focus = c.start.has_focus;
  view.accepts_return = c.start.accepts_return;
  int changed = 0;
  view.changed = [&changed] { ++changed; };
  run_steps(c.steps, [&](const Step& s) {
    if (s.kind == Ev::press) return text_view_press(view, eight(), s.x, s.y, s.button);
    if (s.kind == Ev::wheel) return text_view_scroll(view, eight(), s.x, s.y, s.button);
    return text_view_key(view, eight(), KeySym(s.x), s.text);
  });
  EXPECT_EQ(view.text, c.text);
  EXPECT_EQ(view.cursor, c.cursor);
  EXPECT_EQ(view.top_row, c.top_row);
  EXPECT_EQ(changed, c.changed);
}

const std::string k40s = numbered_lines(40);  // "0\n1\n...\n39": lines 0-9 take 2 bytes
const char* const k40 = k40s.c_str();

// clang-format off
const ViewCase kViewCases[] = {
    {"LeftStopsAtZeroRightAtTheEnd", {"ab", 0}, {key(kKeyLeft), key(kKeyRight), key(kKeyRight),
     key(kKeyRight)}, "ab", 2, 0, 0},
    {"HomeAndEndStayOnTheLogicalLine", {"ab\ncdef\n", 5}, {key(kKeyHome)}, "ab\ncdef\n", 3, 0, 0},
    {"EndStopsBeforeTheNewline", {"ab\ncdef\n", 4}, {key(kKeyEnd)}, "ab\ncdef\n", 7, 0, 0},
    {"UpOntoAShorterLineGoesToItsEnd", {"abcd\n0123456789xyz", 15}, {key(kKeyUp)},
     "abcd\n0123456789xyz", 4, 0, 0},
    {"DownKeepsTheColumn", {"abcd\n0123456789", 2}, {key(kKeyDown)}, "abcd\n0123456789", 7, 0, 0},
    {"DownFromZeroGoesToTheSecondLine", {"abcd\nef", 0}, {key(kKeyDown)}, "abcd\nef", 5, 0, 0},
    {"UpOnTheFirstLineDoesNothing", {"abcd\nef", 2, 0}, {key(kKeyUp)}, "abcd\nef", 2, 0, 0},
    {"DownOnTheLastLineDoesNothing", {"abcd\nef", 6, 0}, {key(kKeyDown)}, "abcd\nef", 6, 0, 0},
    {"PageDownOnAShortTextStaysAtTheTop", {"abc\ndef"}, {key(kKeyPageDown)}, "abc\ndef", 0, 0, 0},
    {"PageKeysStopAtBothEnds", {k40},
     {key(kKeyPageDown), key(kKeyPageDown), key(kKeyPageDown), key(kKeyPageUp)}, k40, 0, 8, 0},
    {"DownPastTheLastRowScrolls", {k40, 0},
     {key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown),
      key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown),
      key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown)},
     k40, 2 * 10 + 3 * 7, 2, 0},
    {"LeftAboveTheTopScrollsBack", {k40, 2 * 10 + 3 * 7, 17}, {key(kKeyHome), key(kKeyLeft)},
     k40, 2 * 10 + 3 * 7 - 1, 16, 0},
    {"ReadOnlyViewRefusesTyping", {"abc", 1, 0, false},
     {typed("x", false), key(kKeyReturn, nullptr, false), key(kKeyBackSpace, nullptr, false),
      key(kKeyRight)},
     "abc", 2, 0, 0},
    {"TypingInsertsPrintableBytes", {"ad", 1}, {typed("b\tc")}, "abcd", 3, 0, 1},
    {"UnprintableFirstByteIsNotTaken", {"ad", 1},
     {typed("\tb", false), key(0xFFBE, nullptr, false)}, "ad", 1, 0, 0},
    {"ReturnAndTabInsertControlBytes", {"ab", 1}, {key(kKeyReturn), key(kKeyTab), key(kKeyKpEnter)},
     "a\n\t\nb", 4, 0, 3},
    {"ReturnRefusedWithoutAcceptsReturn", {"ab", 1, 0, true, 0, true, false},
     {key(kKeyReturn, nullptr, false)}, "ab", 1, 0, 0},
    {"FullViewStillReportsTypingButNotReturn", {"abcde", 5, 0, true, 5},
     {typed("f"), key(kKeyReturn), key(kKeyTab)}, "abcde", 5, 0, 1},
    {"BackSpaceAtZeroIsTakenQuietly", {"ab", 0}, {key(kKeyBackSpace)}, "ab", 0, 0, 0},
    {"BackSpaceAndDeleteEdit", {"abc", 1}, {key(kKeyBackSpace), key(kKeyDelete)}, "c", 0, 0, 2},
    {"DeleteAtTheEndIsTakenQuietly", {"abc", 3}, {key(kKeyDelete)}, "abc", 3, 0, 0},
    {"UnfocusedTakesNothing", {"abc", 1, 0, true, 0, false},
     {key(kKeyRight, nullptr, false), press(26, 248, 3, false)}, "abc", 1, 0, 0},
    {"PressPicksRowAndNearestColumn", {"abcdef\nghijkl"},
     {press(26 + 8 * 3 + 4, 248 + 16 + 2)}, "abcdef\nghijkl", 7 + 3, 0, 0},
    {"PressBelowTheLastLineGoesToTheLastLine", {"abc\ndef", 0}, {press(26 + 16, 500)},
     "abc\ndef", 6, 0, 0},
    {"PressAboveTheFirstRowGoesToTheFirstLine", {"abc\ndef", 5}, {press(700, 243)}, "abc\ndef", 3,
     0, 0},
    {"PressCountsFromTheTopRowWithoutScrolling", {k40, 0, 10}, {press(26, 248)}, k40, 20, 10, 0},
    // 40 lines in 16 rows: the wheel stops with the last line on the last row, at top row 24.
    {"WheelScrollsThreeLinesANotchWithinTheText", {k40},
     {wheel(300, 300, 5), wheel(300, 300, 5), wheel(300, 300, 5), wheel(300, 300, 5),
      wheel(300, 300, 5), wheel(300, 300, 5), wheel(300, 300, 5), wheel(300, 300, 5),
      wheel(300, 300, 5), wheel(300, 300, 4)},
     k40, 0, 21, 0},
    {"WheelUpStopsAtTheTop", {k40, 0, 2}, {wheel(300, 300, 4), wheel(300, 300, 4)}, k40, 0, 0, 0},
    {"WheelOnAShortTextStaysAtTheTop", {"abc\ndef"}, {wheel(300, 300, 5)}, "abc\ndef", 0, 0, 0},
    {"WheelNeedsNoFocusAndLeavesTheCaret", {k40, 5, 0, false, 0, false}, {wheel(20, 242, 5)},
     k40, 5, 3, 0},
    {"WheelOutsideTheViewOrAnotherButtonIsNotTaken", {k40},
     {wheel(19, 300, 5, false), wheel(300, 513, 5, false), wheel(300, 300, 1, false),
      wheel(300, 300, 3, false)},
     k40, 0, 0, 0},
    {"ClickAfterTheWheelPlacesTheCaretWithoutScrolling", {k40},
     {wheel(300, 300, 5), wheel(300, 300, 5), press(26, 248 + 16)}, k40, 2 * 7, 6, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(TextView, ViewTable, testing::ValuesIn(kViewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextView, SetTextShowsTheBeginning) {
  GtkTextView view;
  view.cursor = 9;
  view.top_row = 4;
  view.set_text("new");
  EXPECT_EQ(view.text, "new");
  EXPECT_EQ(view.cursor, 0);
  EXPECT_EQ(view.top_row, 0);
}

}  // namespace
