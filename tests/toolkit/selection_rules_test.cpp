// What the widgets offer to the selections and take from them: pasted text, selected text, the
// view's drag selection, and the STRING form of a selection's text.
#include <gtest/gtest.h>

#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/widget_events.hpp"
#include "toolkit/entry_rules.hpp"
#include "toolkit/selection_text.hpp"
#include "toolkit/text_view_rules.hpp"

#include <string>

using namespace toolkit_test;

namespace {

// One row holds the entry's state, the pasted bytes and the expected outcome. taken is the
// expected return value, while changed counts the callbacks. Rows are filled by position: to set a
// late field, a row must spell out each one before it, so new fields belong at the end with a
// default.
struct PasteCase {
  const char* name;
  const char* text;
  int cursor;
  int anchor;
  const char* pasted;
  const char* result;
  int result_cursor;
  int result_anchor;
  int changed;
  bool taken = true;
  bool has_focus = true;
  bool editable = true;
  bool sensitive = true;
  bool digits_only = false;
  int case_mode = 0;
  int max_length = 0;
};

class EntryPaste : public testing::TestWithParam<PasteCase> {
  // Part of the fixture, which GoogleTest builds anew for each row, so the design is off before
  // the entry is placed.
  ScopedDesign plain_{false};
};

TEST_P(EntryPaste, GoesInAsTypedText) {
  const PasteCase& c = GetParam();
  auto entry = placed<GtkEntry>(145, 12, 740, 44);
  entry.text = c.text;
  entry.cursor = c.cursor;
  entry.anchor = c.anchor;
  entry.has_focus = c.has_focus;
  entry.editable = c.editable;
  entry.sensitive = c.sensitive;
  entry.digits_only = c.digits_only;
  entry.case_mode = c.case_mode;
  entry.max_length = c.max_length;
  int changed = 0;
  entry.changed = [&changed] { ++changed; };
  // The return value and the callback are checked apart because they can differ: a paste without
  // printable characters is taken but reports no change, while one into a full entry reports a
  // change although the text stays the same.
  EXPECT_EQ(entry_paste(entry, eight(), c.pasted), c.taken);
  EXPECT_EQ(entry.text, c.result);
  EXPECT_EQ(entry.cursor, c.result_cursor);
  EXPECT_EQ(entry.anchor, c.result_anchor);
  EXPECT_EQ(changed, c.changed);
}

// In the first row the tab, both bytes of the accented letter, the line ends and 0x7f drop out,
// which leaves the 8 bytes of "data.bin". In the second, caret 4 and anchor 1 enclose "bcd"; "XY"
// replaces it and the caret lands at 1 + 2 = 3. A hex escape takes in every hex digit after it, so
// mind the character that follows one.
const PasteCase kPasteCases[] = {
    {"OnlyPrintableAsciiGoesIn", "", 0, 0, "da\tta\xc3\xa9.b\r\nin\x7f\n", "data.bin", 8, 8, 1},
    {"ReplacesTheSelection", "abcdef", 4, 1, "XY", "aXYef", 3, 3, 1},
    {"GoesInAtTheCursor", "ad", 1, 1, "bc", "abcd", 3, 3, 1},
    {"NothingPrintableKeepsTheSelection", "abc", 2, 0, "\xc3\xa9\n", "abc", 2, 0, 0},
    {"DigitsOnlyKeepsTheDigits", "", 0, 0, "a1b2", "12", 2, 2, 1, true, true, true, true, true},
    {"CaseModeConverts", "", 0, 0, "aB", "AB", 2, 2, 1, true, true, true, true, false, 1},
    {"StopsAtMaxLength", "ab", 2, 2, "cdef", "abcd", 4, 4, 1, true, true, true, true, false, 0, 4},
    {"FullEntryStillReportsChanged", "abcd", 4, 4, "e", "abcd", 4, 4, 1, true, true, true, true,
     false, 0, 4},
    {"UnfocusedTakesNothing", "ab", 1, 1, "x", "ab", 1, 1, 0, false, false},
    {"ReadOnlyTakesNothing", "ab", 1, 1, "x", "ab", 1, 1, 0, false, true, false},
    {"InsensitiveTakesNothing", "ab", 1, 1, "x", "ab", 1, 1, 0, false, true, true, false},
};

// The row's name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Entry, EntryPaste, testing::ValuesIn(kPasteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SelectedText, EntryGivesTheBytesBetweenCaretAndAnchorEitherWay) {
  GtkEntry entry;
  entry.text = "abcdef";
  entry.cursor = 4;
  entry.anchor = 1;
  // The larger position is exclusive: 1 and 4 select the bytes 1, 2 and 3, whichever of the two is
  // the caret.
  EXPECT_EQ(entry_selected_text(entry), "bcd");
  std::swap(entry.cursor, entry.anchor);
  EXPECT_EQ(entry_selected_text(entry), "bcd");
  entry.anchor = entry.cursor;
  EXPECT_EQ(entry_selected_text(entry), "");
}

TEST(SelectedText, PositionsBeyondAReplacedTextAreClamped) {
  GtkEntry entry;
  entry.text = "abc";
  // 99 is cut to the length 3, which leaves the bytes 1 and 2. In the view below, -3 becomes 0 and
  // 40 becomes 5, so the whole text is selected.
  entry.cursor = 99;
  entry.anchor = 1;
  EXPECT_EQ(entry_selected_text(entry), "bc");
  GtkTextView view;
  view.text = "ab\ncd";
  view.cursor = -3;
  view.anchor = 40;
  EXPECT_EQ(text_view_selected_text(view), "ab\ncd");
}

TEST(SelectedText, HiddenPasswordOffersNothing) {
  GtkEntry entry;
  entry.text = "secret";
  entry.cursor = 0;
  entry.anchor = 6;
  entry.password = true;
  EXPECT_EQ(entry_selected_text(entry), "");
  // password stays set; revealing the text is enough for the entry to offer its selection again.
  entry.reveal = true;
  EXPECT_EQ(entry_selected_text(entry), "secret");
}

// The window's view (20, 242) to (740, 512): 16 rows of 16 pixels from y 248, lines at x 26.
class ViewDrag : public testing::Test {
 protected:
  ScopedDesign plain_{false};
  // Built by a lambda that is called on the spot, so each test gets a placed and focused view.
  // plain_ is declared above it and therefore switches the design off first.
  GtkTextView view = [] {
    auto v = placed<GtkTextView>(20, 242, 740, 512);
    v.has_focus = true;
    return v;
  }();
  // The 4 extra pixels aim inside the row instead of at its border: row 1 covers y 264 to 279 and
  // gives 268.
  static int row_y(int row) { return 248 + 16 * row + 4; }
  static int column_x(int column) { return 26 + 8 * column; }
};

TEST_F(ViewDrag, SelectsAcrossLinesFromThePress) {
  view.text = "abc\ndef";
  ASSERT_TRUE(text_view_press(view, eight(), column_x(1), row_y(0), 1));
  EXPECT_EQ(text_view_selected_text(view), "");
  EXPECT_TRUE(view.selecting);
  // The second line starts at byte 4, so column 2 there is position 6. With the anchor at 1 this
  // selects the bytes 1 to 5, newline included.
  EXPECT_TRUE(text_view_motion(view, eight(), column_x(2), row_y(1)));
  EXPECT_EQ(view.anchor, 1);
  EXPECT_EQ(view.cursor, 6);
  EXPECT_EQ(text_view_selected_text(view), "bc\nde");
  EXPECT_TRUE(text_view_motion(view, eight(), 0, row_y(0)));  // back before the anchor
  EXPECT_EQ(text_view_selected_text(view), "a");
}

TEST_F(ViewDrag, MotionWithoutADragIsIgnored) {
  view.text = "abc";
  EXPECT_FALSE(text_view_motion(view, eight(), column_x(2), row_y(0)));
  EXPECT_EQ(view.cursor, 0);
  // A press with 2 instead of 1 as its last argument is not taken and starts no drag.
  EXPECT_FALSE(text_view_press(view, eight(), column_x(2), row_y(0), 2));
  EXPECT_FALSE(view.selecting);
}

// The last line gets no newline, so the text has exactly count lines and no empty one at the end.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += '\n';
    text += std::to_string(i);
  }
  return text;
}

// Lines 0-9 take 2 bytes with their newline, the later ones 3.
int line_start(int line) { return line < 10 ? 2 * line : 20 + 3 * (line - 10); }

TEST_F(ViewDrag, BelowTheViewEachMotionScrollsOneRow) {
  view.text = numbered_lines(40);
  ASSERT_TRUE(text_view_press(view, eight(), column_x(0), row_y(0), 1));
  for (int motion = 1; motion <= 3; ++motion) {
    EXPECT_TRUE(text_view_motion(view, eight(), column_x(0), 900));
    EXPECT_EQ(view.top_row, motion);
    EXPECT_EQ(view.cursor, line_start(15 + motion));
  }
  EXPECT_EQ(view.anchor, 0);
}

TEST_F(ViewDrag, JustAboveTheViewScrollsBackOneRow) {
  view.text = numbered_lines(40);
  view.top_row = 10;
  ASSERT_TRUE(text_view_press(view, eight(), column_x(0), row_y(0), 1));
  EXPECT_EQ(view.cursor, line_start(10));
  // y 245 is inside the view's box, which starts at 242, but above its first row at 248. That
  // already counts as above and scrolls.
  EXPECT_TRUE(text_view_motion(view, eight(), column_x(0), 245));
  EXPECT_EQ(view.top_row, 9);
  EXPECT_EQ(view.cursor, line_start(9));
}

TEST_F(ViewDrag, MovingTheCaretEndsTheSelectionPagingKeepsIt) {
  view.text = numbered_lines(40);
  ASSERT_TRUE(text_view_press(view, eight(), column_x(0), row_y(0), 1));
  ASSERT_TRUE(text_view_motion(view, eight(), column_x(1), row_y(2)));
  // Ends the drag by hand; the selection itself remains in anchor 0 and cursor 5.
  view.selecting = false;
  EXPECT_TRUE(text_view_selection_key(view, eight(), kKeyPageDown, nullptr));
  EXPECT_EQ(text_view_selected_text(view), "0\n1\n2");
  // Left moves the caret from 5 to 4 and takes the anchor along, which empties the selection.
  EXPECT_TRUE(text_view_selection_key(view, eight(), kKeyLeft, nullptr));
  EXPECT_EQ(view.cursor, 4);
  EXPECT_EQ(text_view_selected_text(view), "");
}

TEST_F(ViewDrag, NewTextDropsTheSelection) {
  view.text = "abc";
  view.cursor = 3;
  view.anchor = 1;
  view.selecting = true;
  // The new text is as long as the old one, so clamping could not hide a stale range: positions 1
  // and 3 would select "yz".
  view.set_text("xyz");
  EXPECT_EQ(text_view_selected_text(view), "");
  EXPECT_FALSE(view.selecting);
}

TEST(Latin1FromUtf8, KeepsTheFirst256CodePointsAndMarksTheRest) {
  // A well-formed sequence gives one character however long it is, so the three bytes of the euro
  // sign become a single question mark. Malformed input is marked byte by byte, and a byte that
  // does not continue a sequence is kept, as the parenthesis in the last row shows.
  const struct {
    const char* utf8;
    const char* latin1;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"caf\xc3\xa9 \xc2\xa0", "caf\xe9 \xa0"},
      {"\xe2\x82\xac 5", "? 5"},  // the euro sign lies beyond
      {"\xf0\x9f\x98\x80", "?"},  // so does anything outside the first plane
      {"\xff\xc3", "??"},         // no UTF-8: a stray byte, a cut sequence
      {"\xc3(", "?("},            // a lead byte without its continuation
  };
  for (const auto& c : cases) EXPECT_EQ(latin1_from_utf8(c.utf8), c.latin1) << c.utf8;
}

}  // namespace
