#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/toolkit/design_scope.hpp"
#include "tests/toolkit/widget_events.hpp"
#include "toolkit/label_rules.hpp"

#include <ostream>
#include <string>
#include <vector>

using namespace toolkit_test;
using test_support::ScopedEnv;

namespace {

struct MnemonicCase {
  const char* raw;
  const char* shown;
};

class Mnemonics : public testing::TestWithParam<MnemonicCase> {};

TEST_P(Mnemonics, AreStripped) {
  EXPECT_EQ(label_strip_mnemonics(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Label, Mnemonics,
                         testing::Values(MnemonicCase{"a&&b&c&", "a&bc"},
                                         MnemonicCase{"&File", "File"}, MnemonicCase{"&&&", "&"},
                                         MnemonicCase{"&", ""}, MnemonicCase{"&&&&x", "&&x"},
                                         MnemonicCase{"plain", "plain"}));

struct WrapCase {
  const char* text;
  int width;  // of the label's box
  std::vector<std::string> lines;
};

class Wrapping : public testing::TestWithParam<WrapCase> {
  ScopedDesign plain_{false};
};

TEST_P(Wrapping, BreaksAtSpaces) {
  auto label = placed<GtkLabel>(20, 0, 20 + GetParam().width, 60);
  label.text = GetParam().text;
  label.wrap = true;
  EXPECT_EQ(label_lines(label, eight()), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Label, Wrapping,
                         testing::Values(
                             // 100 wide less two 2-pixel insets leaves 96: twelve bytes a line.
                             WrapCase{"aaaa bbbb cccc", 100, {"aaaa bbbb", "cccc"}},
                             WrapCase{"aaaaa bbbbbb", 100, {"aaaaa bbbbbb"}},
                             WrapCase{"aaaaa bbbbbbb", 100, {"aaaaa", "bbbbbbb"}},
                             WrapCase{"abcdefghijklmnopq rs", 100, {"abcdefghijklmnopq", "rs"}},
                             WrapCase{"ab  cd", 44, {"ab ", "cd"}}, WrapCase{"", 100, {""}},
                             WrapCase{"&File menu", 100, {"File menu"}}));

TEST(Label, WithoutWrapTheWholeTextIsOneLine) {
  auto label = placed<GtkLabel>(20, 0, 40, 22);
  label.text = "one two three";
  label.use_underline = false;
  EXPECT_EQ(label_lines(label, eight()), std::vector<std::string>{"one two three"});
}

TEST(Label, RoundedInsetNarrowsTheWrapWidth) {
  ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
  ScopedDesign rounded(true);
  // The inset becomes round(16 x 0.9) = 14: 90 - 28 leaves 62, seven bytes a line.
  auto label = placed<GtkLabel>(20, 0, 110, 60);
  label.text = "aaaa bbbb cccc";
  label.wrap = true;
  EXPECT_EQ(label_lines(label, eight()), (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
}

TEST(Label, PlacementFollowsTheAlignments) {
  ScopedDesign plain(false);
  auto label = placed<GtkLabel>(20, 214, 740, 236);
  EXPECT_EQ(label_line_x(label, eight(), 80), 22);
  label.xalign = 1.0;
  EXPECT_EQ(label_line_x(label, eight(), 80), 740 - 2 - 80);
  label.xalign = 0.5;
  EXPECT_EQ(label_line_x(label, eight(), 81), 22 + 317);  // 317.5 truncated
  EXPECT_EQ(label_line_x(label, eight(), 2000), 22);      // never left of the inset
  EXPECT_EQ(label_first_top(label, eight(), 1), 214 + 4);
  EXPECT_EQ(label_first_top(label, eight(), 3), 214 - 10);  // toward zero
}

TEST(Label, HighlightIsMeasuredOnTheRawTextOfOneLine) {
  auto label = placed<GtkLabel>(20, 214, 740, 236);
  label.text = "a&bcdef";
  label.selectable = true;
  label.selection_start = 2;
  label.selection_end = 5;
  LabelHighlight h = label_highlight(label, eight(), 1);
  EXPECT_EQ(h.x, 16);
  EXPECT_EQ(h.width, 24);
  EXPECT_EQ(label_highlight(label, eight(), 2).width, 0);
  label.selection_end = 99;  // clamped to the text
  EXPECT_EQ(label_highlight(label, eight(), 1).width, 40);
  label.selection_start = 5;
  label.selection_end = 5;
  EXPECT_EQ(label_highlight(label, eight(), 1).width, 0);
  label.selection_start = -1;
  label.selection_end = 3;
  EXPECT_EQ(label_highlight(label, eight(), 1).width, 0);
  label.selection_start = 0;
  label.selectable = false;
  EXPECT_EQ(label_highlight(label, eight(), 1).width, 0);
}

// Result lines: drawn as they are and cut to the box. 100 wide less two 2-pixel insets leaves
// 96, twelve bytes.
struct FitCase {
  const char* text;
  int width;  // of the label's box
  bool use_underline;
  bool wrap;
  std::vector<std::string> lines;
  friend void PrintTo(const FitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class Ellipsized : public testing::TestWithParam<FitCase> {
  ScopedDesign plain_{false};
};

TEST_P(Ellipsized, LinesFitTheBox) {
  auto label = placed<GtkLabel>(20, 0, 20 + GetParam().width, 60);
  label.text = GetParam().text;
  label.use_underline = GetParam().use_underline;
  label.wrap = GetParam().wrap;
  label.ellipsize = true;
  const std::vector<std::string> lines = label_lines(label, eight());
  EXPECT_EQ(lines, GetParam().lines);
  for (const std::string& line : lines) EXPECT_LE(eight().width(line), GetParam().width - 4);
}

INSTANTIATE_TEST_SUITE_P(
    Label, Ellipsized,
    testing::Values(FitCase{"abcdefghijkl", 100, false, false, {"abcdefghijkl"}},
                    FitCase{"abcdefghijklm", 100, false, false, {"abcdefghi..."}},
                    FitCase{"a&b & c&&d&", 100, false, false, {"a&b & c&&d&"}},
                    FitCase{"dump: a&b&c&d&e", 100, false, false, {"dump: a&b..."}},
                    // The marks go first, so only what is shown is measured.
                    FitCase{"&a&b&c&d&e&f&g", 100, true, false, {"abcdefg"}},
                    FitCase{"aaaa bbbbbbbbbbbbbbbb", 100, false, true, {"aaaa", "bbbbbbbbb..."}},
                    // Narrower than "...": as many bytes as fit, without dots.
                    FitCase{"abcdef", 20, false, false, {"ab"}},
                    FitCase{"", 100, false, false, {""}}));

TEST(Label, WithoutEllipsizeALongLineIsKept) {
  ScopedDesign plain(false);
  auto label = placed<GtkLabel>(20, 0, 120, 22);
  label.text = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(label_lines(label, eight()), std::vector<std::string>{label.text});
}

TEST(Label, RoundedInsetNarrowsTheCut) {
  ScopedEnv env("WRENFOLD_ROUNDED", nullptr);
  ScopedDesign rounded(true);
  // An inset of 14 on each side of 90 leaves 62: seven bytes, four of them before the dots.
  auto label = placed<GtkLabel>(20, 0, 110, 22);
  label.text = "abcdefghij";
  label.ellipsize = true;
  EXPECT_EQ(label_lines(label, eight()), std::vector<std::string>{"abcd..."});
}

TEST(Label, SetTextDropsTheSelection) {
  GtkLabel label;
  label.selection_start = 1;
  label.selection_end = 3;
  label.set_text("Status");
  EXPECT_EQ(label.text, "Status");
  EXPECT_EQ(label.selection_start, -1);
  EXPECT_EQ(label.selection_end, -1);
}

}  // namespace
