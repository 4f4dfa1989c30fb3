// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/x_display.hpp"
#include "toolkit/caches.hpp"
#include "toolkit/card.hpp"
#include "toolkit/draw.hpp"
#include "toolkit/widgets.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace toolkit_test;
using test_support::ScopedEnv;

namespace {

constexpr std::uint32_t kUnder = 0x102030;  // the pixmap behind every widget
constexpr std::uint32_t kFace = 0xE1E1E1;   // style bg (225, 225, 225)
constexpr std::uint32_t kActive = 0x787878;
constexpr std::uint32_t kBorder = 0x3C3C3C;
constexpr std::uint32_t kInk = 0x141414;   // style fg (20, 20, 20)
constexpr std::uint32_t kGrey = 0x8C8C8C;  // insensitive text (140, 140, 140)
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kFocus = 0x3C78C8;      // (60, 120, 200)
constexpr std::uint32_t kSelection = 0xB4CDF5;  // entry selection (180, 205, 245)
constexpr std::uint32_t kPlaceholder = 0x969696;

constexpr int kW = 320;
constexpr int kH = 160;

// Every widget draws into a pixmap through a registry with the window's default style.
class WidgetDraw : public testing::Test {
 protected:
  void SetUp() override {
    xf::card_cache().clear();
    xf::rounded_fill_rect() = {};
    styles_.display = display();
    styles_.screen = screen();
    styles_.window = target_.id();
    styles_.gc = gc_;
    styles_.add_style_ex("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6,
                         1, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_EQ(styles_.items.size(), 1u) << "the fixed font must load";
    font_ = styles_.items[0].font;
  }
  void TearDown() override { EXPECT_EQ(x_error_count(), errors_); }

  template <class W>
  W make(int x0, int y0, int x1, int y1) {
    W w;
    w.display = display();
    w.screen = screen();
    w.window = target_.id();
    w.gc = gc_;
    w.styles = &styles_;
    w.x0 = x0;
    w.y0 = y0;
    w.x1 = x1;
    w.y1 = y1;
    return w;
  }

  std::uint32_t at(int x, int y) { return read_pixels(target_.id(), x, y, 1, 1).at(0); }

  // How many pixels of the area have the colour.
  int count(std::uint32_t pixel, int x, int y, int w, int h) {
    const auto got = read_pixels(target_.id(), x, y, w, h);
    return static_cast<int>(std::count(got.begin(), got.end(), pixel));
  }

  int char_width() { return XTextWidth(font_, "M", 1); }

  ScopedEnv rounded_env_{"WRENFOLD_ROUNDED", nullptr};
  ScopedPixmap target_{kW, kH, kUnder};
  GC gc_ = XCreateGC(display(), target_.id(), 0, nullptr);
  SStyle_Manager styles_;
  XFontStruct* font_ = nullptr;
  int errors_ = x_error_count();

 public:
  ~WidgetDraw() override { XFreeGC(display(), gc_); }
};

class PlainDraw : public WidgetDraw {
  ScopedDesign plain_{false};
};

class RoundedDraw : public WidgetDraw {
  ScopedDesign rounded_{true};
};

TEST_F(PlainDraw, ButtonFaceFollowsPressAndFocusMarks) {
  auto button = make<GtkButton>(10, 10, 150, 44);
  button.text = "Dump file";
  button.draw();
  EXPECT_EQ(at(30, 40), kFace);
  EXPECT_EQ(at(80, 13), kFace);  // no focus mark yet
  EXPECT_EQ(at(80, 10), kBorder);
  EXPECT_GT(count(kInk, 10, 10, 140, 34), 20);

  ASSERT_TRUE(button.on_button_press(80, 20, 1));
  button.draw();
  EXPECT_EQ(at(30, 40), kActive);
  EXPECT_EQ(at(80, 13), kBorder);  // the focus rectangle three pixels inside
  EXPECT_EQ(at(13, 30), kBorder);

  button.pressed = false;
  button.is_default = true;
  button.draw();
  EXPECT_EQ(at(30, 40), kFace);
  EXPECT_EQ(at(80, 11), kBorder);
}

TEST_F(PlainDraw, InsensitiveButtonTextIsGrey) {
  auto button = make<GtkButton>(10, 10, 150, 44);
  button.text = "Run selftest";
  button.sensitive = false;
  button.draw();
  EXPECT_GT(count(kGrey, 10, 10, 140, 34), 20);
  EXPECT_EQ(count(kInk, 10, 10, 140, 34), 0);
}

TEST_F(PlainDraw, TooLongCaptionStaysInsideTheButton) {
  auto button = make<GtkButton>(10, 10, 60, 44);
  button.text = "Show example data";
  button.draw();
  EXPECT_GT(count(kInk, 12, 10, 46, 34), 10);
  EXPECT_EQ(count(kInk, 58, 0, kW - 58, kH), 0);
  EXPECT_EQ(count(kInk, 0, 0, 12, kH), 0);
}

TEST_F(PlainDraw, LabelHighlightsItsSelection) {
  auto label = make<GtkLabel>(10, 10, 200, 32);
  label.text = "abcdef";
  label.selectable = true;
  label.selection_start = 1;
  label.selection_end = 3;
  label.draw();
  const std::uint32_t highlight = 0xA0BEE6;  // (160, 190, 230)
  const int left = 12 + char_width();
  const int top = 10 + (22 - (font_->ascent + font_->descent + 2)) / 2 + 1;
  EXPECT_EQ(at(left, top), highlight);
  EXPECT_EQ(at(left + 2 * char_width() - 1, top), highlight);
  EXPECT_EQ(at(left - 1, top), kUnder);
  EXPECT_EQ(at(left + 2 * char_width(), top), kUnder);
  EXPECT_GT(count(kInk, 10, 10, 190, 22), 10);
}

TEST_F(PlainDraw, EllipsizedLabelEndsInsideItsBox) {
  auto label = make<GtkLabel>(10, 10, 60, 32);
  label.text = "a&b and a long tail";
  label.use_underline = false;
  label.ellipsize = true;
  label.draw();
  // Any pixel that is not the pixmap's own: the Windows faces blend their edges.
  const auto ink = [this](int x, int y, int w, int h) { return w * h - count(kUnder, x, y, w, h); };
  EXPECT_GT(ink(12, 10, 46, 22), 10);
  EXPECT_EQ(ink(58, 0, kW - 58, kH), 0);
  EXPECT_EQ(ink(0, 0, 12, kH), 0);
}

TEST_F(PlainDraw, LabelDrawsOnlyTheLinesThatFit) {
  auto label = make<GtkLabel>(10, 10, 60, 30);
  label.text = "one two three four";
  label.wrap = true;
  label.yalign = 0.0;
  label.draw();
  const int row = font_->ascent + font_->descent + 2;  // 20 high: one row fits
  EXPECT_GT(count(kInk, 10, 10, 50, row), 5);
  EXPECT_EQ(count(kInk, 0, 10 + row, kW, kH - 10 - row), 0);
}

struct CheckLook {
  const char* name;
  bool active;
  bool inconsistent;
  bool tick;
  bool dash;
};

class CheckMark : public PlainDraw, public testing::WithParamInterface<CheckLook> {};

TEST_P(CheckMark, ShowsTickDashOrNothing) {
  auto check = make<GtkCheckButton>(10, 10, 205, 44);
  check.active = GetParam().active;
  check.inconsistent = GetParam().inconsistent;
  check.text = "No colour";
  check.draw();
  // Box at (12, 19) to (27, 34); the tick's corner at (cx - 1, mid + 5) = (18, 31).
  EXPECT_EQ(at(12, 19), kBorder);
  EXPECT_EQ(at(27, 34), kBorder);
  EXPECT_EQ(at(15, 22), kWhite);
  EXPECT_EQ(at(18, 31) == kInk, GetParam().tick);
  EXPECT_EQ(at(19, 26) == kInk, GetParam().dash);
  EXPECT_GT(count(kInk, 33, 10, 170, 34), 10);  // the text from x 33
}

INSTANTIATE_TEST_SUITE_P(CheckButton, CheckMark,
                         testing::Values(CheckLook{"Ticked", true, false, true, false},
                                         CheckLook{"Clear", false, false, false, false},
                                         CheckLook{"Inconsistent", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlainDraw, CheckBoxAtTheRightEndWithFocusOutline) {
  auto check = make<GtkCheckButton>(10, 10, 205, 44);
  check.indicator_position = 1;
  check.has_focus = true;
  check.active = true;
  check.draw();
  EXPECT_EQ(at(205 - 17, 19), kBorder);
  EXPECT_EQ(at(205 - 17 + 3, 22), kWhite);
  EXPECT_EQ(at(100, 10), kBorder);  // focus outline over the whole box
}

TEST_F(PlainDraw, EntryCaretSelectionAndFocusRing) {
  auto entry = make<GtkEntry>(10, 10, 300, 42);
  entry.set_text("abcd");
  entry.draw();
  EXPECT_EQ(at(150, 25), kWhite);
  EXPECT_EQ(at(150, 10), kBorder);
  EXPECT_GT(count(kInk, 18, 12, 4 * char_width(), 28), 10);

  ASSERT_NE(entry.on_button_press(18 + 2 * char_width(), 20, 1), 0);
  entry.draw();
  const int caret = 18 + 2 * char_width();
  EXPECT_EQ(at(caret, 15), kInk);  // above the glyphs
  EXPECT_EQ(at(caret + 3, 15), kWhite);
  EXPECT_EQ(at(150, 10), kFocus);
  EXPECT_EQ(at(150, 9), kFocus);  // two pixels wide, centred on the edge

  entry.anchor = 1;
  entry.cursor = 3;
  entry.draw();
  EXPECT_EQ(at(18 + char_width(), 14), kSelection);
  EXPECT_EQ(at(18 + char_width() - 1, 14), kWhite);
}

TEST_F(PlainDraw, EntryShowsThePlaceholderOnlyWhileEmpty) {
  auto entry = make<GtkEntry>(10, 10, 300, 42);
  entry.placeholder = "file to dump";
  entry.set_text("");
  entry.draw();
  EXPECT_GT(count(kPlaceholder, 18, 12, 200, 28), 10);
  EXPECT_EQ(count(kInk, 12, 12, 280, 28), 0);
  entry.set_text("x");
  entry.draw();
  EXPECT_EQ(count(kPlaceholder, 18, 12, 200, 28), 0);
}

TEST_F(PlainDraw, ScrolledEntryDrawsNoByteLeftOfItsBox) {
  auto entry = make<GtkEntry>(60, 10, 200, 42);
  entry.set_text(std::string(60, 'W'));
  ASSERT_GT(entry.scroll, 0);
  entry.draw();
  EXPECT_EQ(count(kInk, 0, 10, 57, 32), 0);  // bytes scrolled off to the left
  EXPECT_EQ(count(kInk, 200, 10, kW - 200, 32), 0);
  EXPECT_GT(count(kInk, 62, 12, 136, 28), 50);
}

TEST_F(PlainDraw, PasswordShowsOneStarPerByte) {
  auto secret = make<GtkEntry>(10, 10, 300, 42);
  secret.set_text("abc");
  secret.password = true;
  secret.draw();
  const auto masked = read_pixels(target_.id(), 10, 10, 290, 32);
  auto stars = make<GtkEntry>(10, 10, 300, 42);
  stars.set_text("***");
  stars.draw();
  EXPECT_EQ(read_pixels(target_.id(), 10, 10, 290, 32), masked);
  secret.reveal = true;
  secret.draw();
  EXPECT_NE(read_pixels(target_.id(), 10, 10, 290, 32), masked);
}

TEST_F(PlainDraw, TextViewCaretFollowsTheCursorRow) {
  auto view = make<GtkTextView>(10, 10, 300, 150);
  view.has_focus = true;
  view.draw();
  EXPECT_EQ(at(150, 80), kWhite);
  EXPECT_EQ(at(150, 10), kFocus);
  EXPECT_EQ(at(16, 18), kInk);  // empty text: caret at line x on the first row

  const int row = font_->ascent + font_->descent + 4;
  view.set_text("ab\ncd");
  view.cursor = 4;
  view.draw();
  EXPECT_NE(at(16, 18), kInk);
  EXPECT_EQ(at(16 + char_width(), 16 + row + 2), kInk);
  EXPECT_GT(count(kInk, 16, 16, 2 * char_width(), row), 10);
}

TEST_F(PlainDraw, TextViewShowsRowsFromTheTopRow) {
  auto view = make<GtkTextView>(10, 10, 300, 150);
  view.text = "ab\ncd\nef";
  view.top_row = 2;
  view.draw();
  const int row = font_->ascent + font_->descent + 4;
  EXPECT_GT(count(kInk, 16, 16, 2 * char_width(), row), 10);
  EXPECT_EQ(count(kInk, 16, 16 + row, 280, 120), 0);
}

TEST_F(PlainDraw, InsensitiveTextViewIsGreyOnItsInsensitiveBackground) {
  auto view = make<GtkTextView>(10, 10, 300, 150);
  view.text = "some text";
  view.sensitive = false;
  view.has_focus = true;
  view.draw();
  EXPECT_EQ(at(150, 100), 0xEBEBEBu);
  EXPECT_GT(count(kGrey, 16, 16, 100, 20), 10);
  EXPECT_EQ(count(kInk, 12, 12, 280, 130), 0);  // no text colour and no caret
}

TEST_F(RoundedDraw, ButtonCornerShowsWhatIsBehind) {
  auto button = make<GtkButton>(10, 10, 150, 44);
  button.text = "Dump file";
  button.draw();
  EXPECT_EQ(at(10, 10), kUnder);
  const std::uint32_t centre = at(80, 14);
  EXPECT_NEAR(int(centre & 0xFF), 225, 20);
}

TEST_F(RoundedDraw, EntryUsesTheDesignInsetAndItsFocusRing) {
  auto entry = make<GtkEntry>(10, 10, 300, 42);
  entry.set_text("");
  entry.draw();
  EXPECT_EQ(at(10, 10), kUnder);
  EXPECT_NE(at(150, 11), kFocus);
  ASSERT_NE(entry.on_button_press(150, 25, 1), 0);
  entry.draw();
  EXPECT_EQ(at(150, 10), kFocus);
  EXPECT_EQ(at(10 + 14, 16), kInk);  // caret at the 14-pixel design inset
}

TEST_F(RoundedDraw, CheckBoxIsACardWithoutASquareFrame) {
  auto check = make<GtkCheckButton>(10, 10, 205, 44);
  check.active = true;
  check.draw();
  EXPECT_NE(at(12, 19), kBorder);
  EXPECT_FALSE(xf::shell_rounded_flag());
  EXPECT_EQ(at(18, 31), kInk);
}

}  // namespace
