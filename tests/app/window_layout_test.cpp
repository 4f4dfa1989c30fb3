#include "app/window_layout.hpp"

#include <gtest/gtest.h>

namespace {

struct BandCase {
  int x, y;
  int want;
};

const BandCase kBandCases[] = {
    {145, 12, 0},  {145, 43, 0},   {739, 43, 0},  {740, 20, -1},  {745, 20, -1},
    {144, 20, -1}, {300, 44, -1},  {300, 48, -1}, {300, 51, -1},  {300, 52, 1},
    {300, 83, 1},  {300, 84, -1},  {300, 92, 2},  {300, 123, 2},  {300, 132, 3},
    {300, 163, 3}, {300, 164, -1}, {300, 11, -1}, {300, 190, -1},
};

TEST(FocusBand, Table) {
  for (const BandCase& c : kBandCases)
    EXPECT_EQ(focus_band(c.x, c.y), c.want) << "(" << c.x << ", " << c.y << ")";
}

// Eight stops: the four entries, three buttons and the check box; -1 and 8 stand for no focus
// and for the text view below them all.
struct TabCase {
  int current;
  bool backwards;
  int want;
};

const TabCase kTabCases[] = {
    {-1, false, 0}, {-1, true, 7}, {8, false, 0}, {8, true, 7}, {0, false, 1}, {3, false, 4},
    {6, false, 7},  {7, false, 0}, {0, true, 7},  {4, true, 3}, {7, true, 6},
};

TEST(TabStop, WrapsAroundAtBothEnds) {
  for (const TabCase& c : kTabCases)
    EXPECT_EQ(next_tab_stop(c.current, 8, c.backwards), c.want)
        << c.current << (c.backwards ? " backwards" : " forwards");
}

}  // namespace
