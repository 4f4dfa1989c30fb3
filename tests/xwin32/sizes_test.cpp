// Every call that takes a size, with sizes that have the top bit set, sizes far beyond the
// buffer and positions whose sums with them leave the int range. X reads sizes as unsigned:
// nothing may appear left of x or above y, the part inside the buffer is drawn as the whole
// shape would draw it, and a call visits only the buffer, so that even a 2^32 x 2^32 area
// returns at once (the watchdog fails a call that walks the whole area).

#include "tests/xwin32/layer_fixture.hpp"
#include "tests/xwin32/watchdog.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr int kSide = 20;
constexpr unsigned long kPaper = 0x00ff00;
constexpr unsigned long kInk = 0xff0000;

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

struct Area {
  const char* name;
  int x, y;
  unsigned width, height;
  // Whether an ellipse in the area's box crosses the canvas as a line to its right edge: the
  // box is so flat that the curve stays within a pixel of its middle row there. (The tall
  // counterpart is not asked for: GDI under Wine leaves out the tips of such thin ellipses.)
  bool ellipse_reaches_right;
};

const Area kAreas[] = {
    {"TopBitWidth", 10, 10, static_cast<unsigned>(-5), 3, true},
    {"TopBitHeight", 10, 10, 3, static_cast<unsigned>(-5), false},
    {"WideAndFlat", 10, 10, 1u << 27, 2, true},
    {"AllOfUnsigned", 10, 10, UINT_MAX, UINT_MAX, false},
    {"FromIntMin", INT_MIN, INT_MIN, UINT_MAX, UINT_MAX, false},
    {"PastIntMax", INT_MAX - 2, INT_MAX - 2, 10, 10, false},
};

// What a call draws of an area: the filled area, its outline (columns x..x+width, rows
// y..y+height), or an ellipse in the outline's box.
enum class Shape { fill, outline, ellipse };

struct Call {
  const char* name;
  Shape shape;
  // Draws the area on the canvas with the fixture's ink; returns the call's result.
  std::function<int(Display*, Pixmap canvas, GC ink, const Area&)> draw;
};

// An image of the canvas's size, all ink.
XImage* ink_image(Display* display) {
  auto* data = static_cast<char*>(std::malloc(kSide * kSide * 4));
  XImage* image = XCreateImage(display, nullptr, 24, ZPixmap, 0, data, kSide, kSide, 32, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) XPutPixel(image, x, y, kInk);
  }
  return image;
}

// Source and destination positions are the same, so that each canvas pixel inside the area
// receives the source's pixel at the same place.
int put_image(Display* display, Pixmap canvas, GC ink, const Area& a) {
  XImage* image = ink_image(display);
  const int result = XPutImage(display, canvas, ink, image, a.x, a.y, a.x, a.y, a.width, a.height);
  XDestroyImage(image);
  return result;
}

const Call kCalls[] = {
    {"FillRectangle", Shape::fill,
     [](Display* d, Pixmap p, GC gc, const Area& a) {
       return XFillRectangle(d, p, gc, a.x, a.y, a.width, a.height);
     }},
    {"DrawRectangle", Shape::outline,
     [](Display* d, Pixmap p, GC gc, const Area& a) {
       return XDrawRectangle(d, p, gc, a.x, a.y, a.width, a.height);
     }},
    {"DrawArc", Shape::ellipse,
     [](Display* d, Pixmap p, GC gc, const Area& a) {
       return XDrawArc(d, p, gc, a.x, a.y, a.width, a.height, 0, 360 * 64);
     }},
    {"FillArc", Shape::ellipse,
     [](Display* d, Pixmap p, GC gc, const Area& a) {
       return XFillArc(d, p, gc, a.x, a.y, a.width, a.height, 0, 360 * 64);
     }},
    {"ClearArea", Shape::fill,
     [](Display* d, Pixmap p, GC, const Area& a) {
       XSetWindowBackground(d, p, kInk);
       return XClearArea(d, p, a.x, a.y, a.width, a.height, False);
     }},
    {"CopyArea", Shape::fill,
     [](Display* d, Pixmap p, GC gc, const Area& a) {
       const Pixmap source = XCreatePixmap(d, 1, kSide, kSide, 32);
       XFillRectangle(d, source, gc, 0, 0, kSide, kSide);
       return XCopyArea(d, source, p, gc, a.x, a.y, a.width, a.height, a.x, a.y);
     }},
    {"PutImage", Shape::fill, put_image},
    {"PutImageClipped", Shape::fill,
     [](Display* d, Pixmap p, GC gc, const Area& a) {
       XRectangle whole{0, 0, kSide, kSide};
       XSetClipRectangles(d, gc, 0, 0, &whole, 1, Unsorted);
       return put_image(d, p, gc, a);
     }},
};

void PrintTo(const Area& area, std::ostream* out) { *out << area.name; }
void PrintTo(const Call& call, std::ostream* out) { *out << call.name; }

// Whether the pixel lies in the box of an outline of the area: columns x..x+width, rows
// y..y+height, worked out in 64 bits.
bool in_box(const Area& a, const Pixel& pixel) {
  const long long right = static_cast<long long>(a.x) + a.width;
  const long long bottom = static_cast<long long>(a.y) + a.height;
  return pixel.first >= a.x && pixel.first <= right && pixel.second >= a.y &&
         pixel.second <= bottom;
}

// Canvas pixels of the area, or of its outline, worked out in 64 bits.
PixelSet expected_pixels(const Area& a, Shape shape) {
  const long long left = a.x, top = a.y;
  const long long right = left + a.width, bottom = top + a.height;
  PixelSet pixels;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (shape == Shape::fill) {
        if (x >= left && x < right && y >= top && y < bottom) pixels.insert({x, y});
      } else if (x >= left && x <= right && y >= top && y <= bottom &&
                 (x == left || x == right || y == top || y == bottom)) {
        pixels.insert({x, y});
      }
    }
  }
  return pixels;
}

class Sizes : public LayerTest, public ::testing::WithParamInterface<std::tuple<Call, Area>> {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    canvas = XCreatePixmap(display, 1, kSide, kSide, 32);
    gc = XCreateGC(display, 1, 0, nullptr);
    XSetForeground(display, gc, kPaper);
    XFillRectangle(display, canvas, gc, 0, 0, kSide, kSide);
    XSetForeground(display, gc, kInk);
  }

  // Every canvas position whose pixel is no longer the paper.
  PixelSet drawn() {
    XImage* image = XGetImage(display, canvas, 0, 0, kSide, kSide, AllPlanes, ZPixmap);
    EXPECT_NE(image, nullptr);
    PixelSet pixels;
    for (int y = 0; image && y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        if (XGetPixel(image, x, y) != kPaper) pixels.insert({x, y});
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  Pixmap canvas = 0;
  GC gc = nullptr;
};

}  // namespace

TEST_P(Sizes, DrawOnlyTheAreaRightOfXAndBelowYInsideTheBuffer) {
  const auto& [call, area] = GetParam();
  {
    const Watchdog watchdog(std::string(call.name) + " of " + area.name, std::chrono::seconds(30));
    EXPECT_EQ(call.draw(display, canvas, gc, area), 1);
  }
  const PixelSet pixels = drawn();
  if (call.shape != Shape::ellipse) {
    EXPECT_EQ(pixels, expected_pixels(area, call.shape));
    return;
  }
  // GDI's curve decides the ellipse's pixels; they stay in the outline's box. Where the box
  // holds the canvas far from its rim (all of unsigned), the canvas stays as it was.
  for (const Pixel& pixel : pixels) {
    EXPECT_TRUE(in_box(area, pixel)) << pixel.first << "," << pixel.second;
  }
  if (area.ellipse_reaches_right) {
    const auto at_right_edge = [](const Pixel& pixel) { return pixel.first == kSide - 1; };
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), at_right_edge));
  }
  if (area.width == UINT_MAX) {
    EXPECT_TRUE(pixels.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCallAndArea, Sizes,
                         ::testing::Combine(::testing::ValuesIn(kCalls),
                                            ::testing::ValuesIn(kAreas)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "Of" +
                                  std::get<1>(info.param).name;
                         });
