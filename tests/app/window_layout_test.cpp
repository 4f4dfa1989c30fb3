// GoogleTest comes first: Xlib's macros (None, Bool, ...) would break its headers.
#include <gtest/gtest.h>

#include "app/window_layout.hpp"

namespace {

struct BandCase {
  int x, y;
  int want;
};

constexpr auto kEntries = boxes_of<GtkEntry>();
constexpr Box kFile = kEntries[0];
constexpr Box kBytes = kEntries[1];
constexpr Box kOffset = kEntries[2];
constexpr Box kWidth = kEntries[3];
constexpr int kMiddleX = (kFile.x0 + kFile.x1) / 2;

// The bands are the entries' boxes without their right and bottom edges.
const BandCase kBandCases[] = {
    {kFile.x0, kFile.y0, 0},
    {kFile.x0, kFile.y1 - 1, 0},
    {kFile.x1 - 1, kFile.y1 - 1, 0},
    {kFile.x1, kFile.y0 + 8, -1},
    {kFile.x1 + 5, kFile.y0 + 8, -1},
    {kFile.x0 - 1, kFile.y0 + 8, -1},
    {kMiddleX, kFile.y1, -1},
    {kMiddleX, (kFile.y1 + kBytes.y0) / 2, -1},
    {kMiddleX, kBytes.y0 - 1, -1},
    {kMiddleX, kBytes.y0, 1},
    {kMiddleX, kBytes.y1 - 1, 1},
    {kMiddleX, kBytes.y1, -1},
    {kMiddleX, kOffset.y0, 2},
    {kMiddleX, kOffset.y1 - 1, 2},
    {kMiddleX, kWidth.y0, 3},
    {kMiddleX, kWidth.y1 - 1, 3},
    {kMiddleX, kWidth.y1, -1},
    {kMiddleX, kFile.y0 - 1, -1},
    {kMiddleX, boxes_of<GtkButton>()[0].y0 + 18, -1},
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
