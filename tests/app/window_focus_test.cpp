// The window's press and key routing on widgets placed where the window puts them, never bound
// to a display: which widget holds the one focus, takes the keys and shows the focus mark.
//
// GoogleTest comes first: Xlib's macros (None, Bool, ...) would break its headers.
#include <gtest/gtest.h>

#include "app/main_window.hpp"
#include "app/window_layout.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Indices into WindowFocus::widgets(), in layout order.
enum Which { kFile, kBytes, kOffset, kWidth, kDump, kSelftest, kMock, kCheck, kView, kNone };

constexpr auto kEntryBoxes = boxes_of<GtkEntry>();
constexpr auto kButtonBoxes = boxes_of<GtkButton>();
constexpr Box kFileBox = kEntryBoxes[0];
constexpr Box kBytesBox = kEntryBoxes[1];
constexpr Box kMockBox = kButtonBoxes[2];
constexpr Box kCheckBox = boxes_of<GtkCheckButton>()[0];
constexpr Box kViewBox = boxes_of<GtkTextView>()[0];

constexpr std::pair<int, int> middle(const Box& box) {
  return {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
}

// A point inside each widget.
constexpr std::pair<int, int> kPoint[] = {
    middle(kEntryBoxes[0]),  middle(kEntryBoxes[1]),  middle(kEntryBoxes[2]),
    middle(kEntryBoxes[3]),  middle(kButtonBoxes[0]), middle(kButtonBoxes[1]),
    middle(kButtonBoxes[2]), middle(kCheckBox),       middle(kViewBox)};

struct Press {
  int x, y;
  Which focused;  // the one widget with the focus afterwards
};

// A press inside `w`, which takes the focus.
constexpr Press on(Which w) { return {kPoint[w].first, kPoint[w].second, w}; }

class WindowFocus : public ::testing::Test {
 protected:
  // Every widget of the window at its box, never bound to a display.
  void SetUp() override {
    for (const WindowWidget& widget : kWindowWidgets)
      std::visit([&](auto* global) { create(*global, widget.box); }, widget.global);
    g_focused_entry = g_file_entry;
    g_dump_button->clicked = [this] { clicks.push_back(kDump); };
    g_selftest_button->clicked = [this] { clicks.push_back(kSelftest); };
    g_mock_button->clicked = [this] { clicks.push_back(kMock); };
    g_nocolor_check->toggled = [this](bool) { clicks.push_back(kCheck); };
    for (GtkEntry* entry : entries()) {
      entry->set_text("abc");
      const Which which = static_cast<Which>(entry == g_file_entry     ? kFile
                                             : entry == g_bytes_entry  ? kBytes
                                             : entry == g_offset_entry ? kOffset
                                                                       : kWidth);
      entry->activate = [this, which] { clicks.push_back(which); };
    }
  }

  void TearDown() override {
    for (const WindowWidget& widget : kWindowWidgets)
      std::visit([](auto* global) { delete std::exchange(*global, nullptr); }, widget.global);
  }

  template <class Widget>
  static void create(Widget*& global, const Box& box) {
    global = new Widget;
    global->x0 = box.x0;
    global->y0 = box.y0;
    global->x1 = box.x1;
    global->y1 = box.y1;
  }

  static std::array<GtkEntry*, 4> entries() {
    return {g_file_entry, g_bytes_entry, g_offset_entry, g_width_entry};
  }

  static std::array<WidgetHead*, 9> widgets() {
    return {g_file_entry,      g_bytes_entry, g_offset_entry,  g_width_entry, g_dump_button,
            g_selftest_button, g_mock_button, g_nocolor_check, g_view};
  }

  // The widget with the focus, checking that no other one shows it.
  static Which focused() {
    Which found = kNone;
    for (std::size_t i = 0; i < widgets().size(); ++i) {
      if (!widgets()[i]->has_focus) continue;
      EXPECT_EQ(found, kNone) << "widgets " << found << " and " << i << " both show the focus";
      found = static_cast<Which>(i);
    }
    return found;
  }

  static void click(Which w) { window_button_press(kPoint[w].first, kPoint[w].second, 1); }

  static bool key(KeySym keysym, const char* text = nullptr, unsigned state = 0) {
    return window_key_press(keysym, text, state);
  }

  static void run(const std::vector<Press>& presses) {
    for (std::size_t i = 0; i < presses.size(); ++i) {
      const Press& p = presses[i];
      EXPECT_TRUE(window_button_press(p.x, p.y, 1)) << "press " << i;
      EXPECT_EQ(focused(), p.focused) << "press " << i;
      if (p.focused <= kWidth) {
        EXPECT_EQ(g_focused_entry, entries()[static_cast<std::size_t>(p.focused)]) << "press " << i;
      }
    }
  }

  std::vector<Which> clicks;
};

TEST_F(WindowFocus, ClickingAnEntryTakesTheFocusFromTheOneThatHadIt) {
  run({on(kFile), on(kBytes), on(kOffset), on(kWidth), on(kFile)});
}

TEST_F(WindowFocus, AnEntryTakingAPressOnItsEdgeOutsideTheBandsTakesTheFocus) {
  // On the entries' right edge the entry takes the press: the bands end one pixel before it.
  run({on(kBytes),
       {kFileBox.x1, kPoint[kFile].second, kFile},
       on(kWidth),
       {kFileBox.x0, kFileBox.y1 - 1, kFile}});
}

TEST_F(WindowFocus, EveryWidgetThatTakesAPressTakesTheFocusFromAllOthers) {
  run({on(kOffset), on(kDump), on(kSelftest), on(kMock), on(kCheck), on(kView), on(kFile),
       on(kView), on(kDump)});
}

TEST_F(WindowFocus, PressesNobodyTakesLeaveTheFocus) {
  run({on(kOffset)});
  // Right of an entry, between two entries, between two buttons, left of the view.
  for (const auto& [x, y] : {std::pair{kFileBox.x1 + 5, kPoint[kFile].second},
                             std::pair{kPoint[kFile].first, (kFileBox.y1 + kBytesBox.y0) / 2},
                             std::pair{(kMockBox.x1 + kCheckBox.x0) / 2, kPoint[kMock].second},
                             std::pair{kViewBox.x0 - 10, kPoint[kView].second}}) {
    EXPECT_FALSE(window_button_press(x, y, 1)) << x << ", " << y;
    EXPECT_EQ(focused(), kOffset) << x << ", " << y;
  }
  // Only the primary button presses a widget, so no other button moves the focus.
  for (int button : {2, 3}) {
    for (Which w : {kFile, kDump, kCheck, kView}) {
      EXPECT_FALSE(window_button_press(kPoint[w].first, kPoint[w].second, button));
      EXPECT_EQ(focused(), kOffset) << "button " << button << " on widget " << w;
    }
  }
}

TEST_F(WindowFocus, ReturnActivatesTheWidgetClickedLast) {
  click(kSelftest);
  key(kKeyReturn);
  click(kMock);
  key(kKeyReturn);
  click(kBytes);
  key(kKeyReturn);
  click(kCheck);
  key(kKeySpace, " ");
  click(kView);
  EXPECT_FALSE(key(kKeyReturn));  // the read-only view takes no Return, and nobody else does
  EXPECT_EQ(clicks, (std::vector<Which>{kSelftest, kMock, kBytes, kCheck}));
}

TEST_F(WindowFocus, AfterAClickIntoTheViewNavigationKeysMoveTheViewsCaret) {
  g_view->text = "first line\nsecond line";
  click(kFile);
  EXPECT_TRUE(key(kKeyHome));
  EXPECT_EQ(g_file_entry->cursor, 0);
  // The view's first line, column 0.
  EXPECT_TRUE(window_button_press(kViewBox.x0 + 10, kViewBox.y0 + 8, 1));
  EXPECT_EQ(g_view->cursor, 0);
  EXPECT_TRUE(key(kKeyEnd));
  EXPECT_TRUE(key(kKeyLeft));
  EXPECT_EQ(g_view->cursor, 9);
  EXPECT_EQ(g_file_entry->cursor, 0) << "the entry's caret stays put";
  EXPECT_FALSE(key('x', "x"));  // typing reaches no entry while the view has the focus
  EXPECT_EQ(g_file_entry->text, "abc");
}

TEST_F(WindowFocus, TabWalksTheStopsInLayoutOrderAndShiftTabWalksBack) {
  const std::vector<Which> forward = {kFile,     kBytes, kOffset, kWidth, kDump,
                                      kSelftest, kMock,  kCheck,  kFile};
  for (std::size_t i = 0; i < forward.size(); ++i) {
    EXPECT_TRUE(key(kKeyTab)) << "tab " << i;
    EXPECT_EQ(focused(), forward[i]) << "tab " << i;
  }
  // Shift+Tab arrives as ISO_Left_Tab from the server's keymap, or as Tab with Shift held.
  const std::vector<std::pair<KeySym, unsigned>> back_keys = {
      {kKeyLeftTab, ShiftMask}, {kKeyTab, ShiftMask}, {kKeyLeftTab, 0}};
  const std::vector<Which> backward = {kCheck, kMock, kSelftest};
  for (std::size_t i = 0; i < back_keys.size(); ++i) {
    EXPECT_TRUE(key(back_keys[i].first, nullptr, back_keys[i].second)) << "shift+tab " << i;
    EXPECT_EQ(focused(), backward[i]) << "shift+tab " << i;
  }
  key(kKeyReturn);
  EXPECT_EQ(clicks, std::vector<Which>{kSelftest});
}

TEST_F(WindowFocus, TabFromTheViewGoesToTheFirstStopShiftTabToTheLast) {
  click(kView);
  key(kKeyTab);
  EXPECT_EQ(focused(), kFile);
  EXPECT_EQ(g_focused_entry, g_file_entry);
  key('x', "x");
  EXPECT_EQ(g_file_entry->text, "abcx") << "the entry reached by Tab takes the keys";
  click(kView);
  key(kKeyLeftTab, nullptr, ShiftMask);
  EXPECT_EQ(focused(), kCheck);
}

TEST_F(WindowFocus, TheWheelScrollsTheViewAndMovesNoFocus) {
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "line\n";
  g_view->text = forty;  // 41 display lines, 16 rows shown
  click(kBytes);
  const auto [x, y] = kPoint[kView];
  EXPECT_TRUE(window_button_press(x, y, 5));
  EXPECT_TRUE(window_button_press(x, y, 5));
  EXPECT_EQ(g_view->top_row, 6);
  EXPECT_TRUE(window_button_press(x, y, 4));
  EXPECT_EQ(g_view->top_row, 3);
  EXPECT_EQ(g_view->cursor, 0);
  EXPECT_EQ(focused(), kBytes);
  // Outside the view the wheel does nothing, also over an entry's band.
  for (Which w : {kFile, kDump, kCheck}) {
    EXPECT_FALSE(window_button_press(kPoint[w].first, kPoint[w].second, 5));
    EXPECT_EQ(focused(), kBytes);
  }
  EXPECT_EQ(g_view->top_row, 3);
}

}  // namespace
