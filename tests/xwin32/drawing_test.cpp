#include "tests/xwin32/layer_fixture.hpp"

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

constexpr unsigned long kInk = 0xff0000;

class Drawing : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    gc = XCreateGC(display, 1, 0, nullptr);
    XSetForeground(display, gc, kInk);
  }

  Pixmap canvas(unsigned width = 20, unsigned height = 20) {
    const Pixmap pixmap = XCreatePixmap(display, 1, width, height, 32);
    EXPECT_NE(pixmap, 0u);
    return pixmap;
  }

  // The 24-bit pixel at (x, y), read back through XGetImage.
  unsigned long pixel_at(Drawable d, int x, int y) {
    XImage* image = XGetImage(display, d, x, y, 1, 1, AllPlanes, ZPixmap);
    EXPECT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
  }

  // Every position of the drawable whose pixel is exactly the given one.
  PixelSet pixels_of(Drawable d, unsigned long pixel = kInk) {
    unsigned width = 0, height = 0;
    XGetGeometry(display, d, nullptr, nullptr, nullptr, &width, &height, nullptr, nullptr);
    XImage* image = XGetImage(display, d, 0, 0, width, height, AllPlanes, ZPixmap);
    EXPECT_NE(image, nullptr);
    PixelSet found;
    for (int y = 0; image && y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        if (XGetPixel(image, x, y) == pixel) found.insert({x, y});
      }
    }
    XDestroyImage(image);
    return found;
  }

  // A 32-bit image of the given size whose pixels the caller owns until it is put.
  static XImage* image_of(unsigned width, unsigned height, unsigned long fill) {
    auto* data = static_cast<char*>(std::malloc(width * height * 4));
    XImage* image = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, data, width, height, 32, 0);
    for (unsigned y = 0; y < height; ++y) {
      for (unsigned x = 0; x < width; ++x) XPutPixel(image, x, y, fill);
    }
    return image;
  }

  GC gc = nullptr;
};

PixelSet box(int x0, int y0, int x1, int y1) {
  PixelSet set;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) set.insert({x, y});
  }
  return set;
}

PixelSet united(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(Drawing, NewPixmapIsAllZeroAndHasItsOwnId) {
  const Pixmap pixmap = canvas(7, 3);
  EXPECT_EQ(pixmap, 2u);
  EXPECT_EQ(pixels_of(pixmap, 0), box(0, 0, 6, 2));
  EXPECT_EQ(XCreatePixmap(display, 1, 0, 5, 32), 0u);
  EXPECT_EQ(g_drawables.size(), 2u) << "a failed pixmap registers nothing";
}

TEST_F(Drawing, FillRectangleSetsExactlyWidthTimesHeightPixels) {
  const Pixmap pixmap = canvas();
  EXPECT_EQ(XFillRectangle(display, pixmap, gc, 2, 3, 10, 5), 1);
  const PixelSet filled = pixels_of(pixmap);
  EXPECT_EQ(filled.size(), 50u);
  EXPECT_EQ(filled, box(2, 3, 11, 7));
}

TEST_F(Drawing, DrawRectangleOutlinesColumnsXToXPlusWidthAndRowsYToYPlusHeight) {
  const Pixmap pixmap = canvas();
  EXPECT_EQ(XDrawRectangle(display, pixmap, gc, 2, 3, 10, 5), 1);
  const PixelSet outline = united(united(box(2, 3, 12, 3), box(2, 8, 12, 8)),
                                  united(box(2, 3, 2, 8), box(12, 3, 12, 8)));
  EXPECT_EQ(pixels_of(pixmap), outline);
}

TEST_F(Drawing, MultiItemCallsDrawEveryItemAndReturnOne) {
  const Pixmap pixmap = canvas();
  XRectangle rects[] = {{0, 0, 2, 2}, {10, 10, 1, 3}};
  EXPECT_EQ(XFillRectangles(display, pixmap, gc, rects, 2), 1);
  EXPECT_EQ(pixels_of(pixmap), united(box(0, 0, 1, 1), box(10, 10, 10, 12)));
  EXPECT_EQ(XFillRectangles(display, 99, gc, rects, 2), 1) << "even for an id that names nothing";

  const Pixmap outlines = canvas();
  XRectangle squares[] = {{1, 1, 1, 1}, {5, 5, 1, 1}};
  EXPECT_EQ(XDrawRectangles(display, outlines, gc, squares, 2), 1);
  EXPECT_EQ(pixels_of(outlines), united(box(1, 1, 2, 2), box(5, 5, 6, 6)));
}

TEST_F(Drawing, LineIncludesItsEndPoint) {
  struct Case {
    int x1, y1, x2, y2;
    PixelSet expected;
  };
  const Case cases[] = {
      {0, 0, 5, 0, box(0, 0, 5, 0)},
      {3, 9, 3, 2, box(3, 2, 3, 9)},
      {4, 4, 4, 4, box(4, 4, 4, 4)},
  };
  for (const Case& c : cases) {
    const Pixmap pixmap = canvas();
    EXPECT_EQ(XDrawLine(display, pixmap, gc, c.x1, c.y1, c.x2, c.y2), 1);
    EXPECT_EQ(pixels_of(pixmap), c.expected)
        << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(Drawing, PointListsAccumulateInCoordModePrevious) {
  XPoint path[] = {{1, 1}, {4, 0}, {0, 3}};
  const Pixmap relative = canvas();
  EXPECT_EQ(XDrawLines(display, relative, gc, path, 3, CoordModePrevious), 1);
  EXPECT_EQ(pixels_of(relative), united(box(1, 1, 5, 1), box(5, 1, 5, 4)));

  const Pixmap absolute = canvas();
  EXPECT_EQ(XDrawPoints(display, absolute, gc, path, 3, CoordModeOrigin), 1);
  EXPECT_EQ(pixels_of(absolute), (PixelSet{{1, 1}, {4, 0}, {0, 3}}));

  const Pixmap points = canvas();
  EXPECT_EQ(XDrawPoints(display, points, gc, path, 3, CoordModePrevious), 1);
  EXPECT_EQ(pixels_of(points), (PixelSet{{1, 1}, {5, 1}, {5, 4}}));
}

TEST_F(Drawing, TooShortPointListsDrawNothingAndReturnZero) {
  const Pixmap pixmap = canvas();
  XPoint points[] = {{1, 1}, {8, 8}};
  EXPECT_EQ(XDrawLines(display, pixmap, gc, points, 1, CoordModeOrigin), 0);
  EXPECT_EQ(XFillPolygon(display, pixmap, gc, points, 2, Convex, CoordModeOrigin), 0);
  EXPECT_TRUE(pixels_of(pixmap).empty());
}

TEST_F(Drawing, PolygonIsFilledAndOutlined) {
  const Pixmap pixmap = canvas();
  XPoint triangle[] = {{2, 2}, {12, 2}, {2, 12}};
  EXPECT_EQ(XFillPolygon(display, pixmap, gc, triangle, 3, Convex, CoordModeOrigin), 1);
  const PixelSet filled = pixels_of(pixmap);
  EXPECT_TRUE(filled.count({4, 4}));
  EXPECT_TRUE(filled.count({2, 2}));
  EXPECT_FALSE(filled.count({11, 11}));
}

TEST_F(Drawing, FullTurnArcsInEitherDirectionDrawTheWholeEllipse) {
  // Equal end points, as an empty sweep gives, are GDI's reading of a whole ellipse too.
  PixelSet first;
  for (const int sweep : {23040, -23040, 46080, 0}) {
    const Pixmap pixmap = canvas();
    EXPECT_EQ(XDrawArc(display, pixmap, gc, 2, 2, 10, 10, 0, sweep), 1);
    const PixelSet ellipse = pixels_of(pixmap);
    for (const Pixel& extreme : {Pixel{2, 7}, Pixel{12, 7}, Pixel{7, 2}, Pixel{7, 12}}) {
      EXPECT_TRUE(ellipse.count(extreme)) << "sweep " << sweep;
    }
    EXPECT_FALSE(ellipse.count({7, 7})) << "an outline only";
    if (first.empty()) first = ellipse;
    EXPECT_EQ(ellipse, first) << "sweep " << sweep;
  }
}

TEST_F(Drawing, PartialArcRunsCounterClockwiseForPositiveSweepsAndClockwiseForNegative) {
  struct Case {
    int sweep;
    bool upper;
  };
  for (const Case c : {Case{90 * 64, true}, Case{-90 * 64, false}}) {
    const Pixmap pixmap = canvas();
    EXPECT_EQ(XDrawArc(display, pixmap, gc, 2, 2, 10, 10, 0, c.sweep), 1);
    const PixelSet arc = pixels_of(pixmap);
    ASSERT_FALSE(arc.empty());
    for (const Pixel& pixel : arc) {
      EXPECT_GE(pixel.first, 7) << "sweep " << c.sweep;
      if (c.upper) {
        EXPECT_LE(pixel.second, 8);
      } else {
        EXPECT_GE(pixel.second, 7);
      }
    }
    // GDI's own curve decides the pixels next to the end points; the arc reaches both edges.
    const auto on_right_edge = [](const Pixel& pixel) { return pixel.first == 12; };
    const int end_row = c.upper ? 2 : 12;
    const auto on_end_row = [end_row](const Pixel& pixel) { return pixel.second == end_row; };
    EXPECT_TRUE(std::any_of(arc.begin(), arc.end(), on_right_edge)) << "sweep " << c.sweep;
    EXPECT_TRUE(std::any_of(arc.begin(), arc.end(), on_end_row)) << "sweep " << c.sweep;
  }
}

TEST_F(Drawing, FillArcMakesAChordInChordModeAndAPieSliceOtherwise) {
  struct Case {
    int arc_mode;
    bool centre_side_filled;
  };
  for (const Case c : {Case{ArcChord, false}, Case{ArcPieSlice, true}}) {
    XGCValues values{};
    values.arc_mode = c.arc_mode;
    XChangeGC(display, gc, GCArcMode, &values);
    const Pixmap pixmap = canvas();
    EXPECT_EQ(XFillArc(display, pixmap, gc, 2, 2, 10, 10, 0, 90 * 64), 1);
    const PixelSet filled = pixels_of(pixmap);
    EXPECT_TRUE(filled.count({10, 4})) << "beyond the chord: mode " << c.arc_mode;
    EXPECT_EQ(filled.count({8, 6}) == 1, c.centre_side_filled) << "mode " << c.arc_mode;
    EXPECT_FALSE(filled.count({4, 10})) << "mode " << c.arc_mode;
  }
}

TEST_F(Drawing, ArcPointsRoundHalvesAwayAndNeverCoincideForANonEmptySweep) {
  struct Case {
    int x, y;
    unsigned width, height;
    int angle1, angle2;
    POINT start, end;
  };
  const Case cases[] = {
      {0, 0, 10, 10, 0, 90 * 64, {10, 5}, {5, 0}},
      {0, 0, 10, 10, 0, 180 * 64, {10, 5}, {0, 5}},
      {0, 0, 10, 10, 90 * 64, -90 * 64, {5, 0}, {10, 5}},
      {0, 0, 3, 3, 0, 90 * 64, {3, 2}, {2, 0}},  // 1.5 rounds to 2
      {0, 0, 10, 10, 0, 1, {10, 5}, {11, 5}},    // too small a sweep to move a pixel
      {0, 0, 10, 10, 0, 0, {10, 5}, {10, 5}},
  };
  for (const Case& c : cases) {
    POINT start{}, end{};
    arc_points(c.x, c.y, c.width, c.height, c.angle1, c.angle2, start, end);
    EXPECT_EQ(start.x, c.start.x) << c.angle1 << "+" << c.angle2;
    EXPECT_EQ(start.y, c.start.y) << c.angle1 << "+" << c.angle2;
    EXPECT_EQ(end.x, c.end.x) << c.angle1 << "+" << c.angle2;
    EXPECT_EQ(end.y, c.end.y) << c.angle1 << "+" << c.angle2;
  }
}

TEST_F(Drawing, WideLinesUseTheLineWidth) {
  const Pixmap pixmap = canvas();
  XSetLineAttributes(display, gc, 3, LineSolid, CapButt, JoinMiter);
  EXPECT_EQ(XDrawLine(display, pixmap, gc, 2, 10, 12, 10), 1);
  const PixelSet line = pixels_of(pixmap);
  for (const int y : {9, 10, 11}) EXPECT_TRUE(line.count({6, y})) << "row " << y;
  EXPECT_FALSE(line.count({6, 8}));
  EXPECT_FALSE(line.count({6, 12}));
}

TEST_F(Drawing, RasterFunctionsCombineWithThePixelsBelow) {
  constexpr unsigned long kBelow = 0x00ff00;
  struct Case {
    int function;
    unsigned long result;
  };
  const Case cases[] = {
      {GXcopy, kInk},      {GXxor, kInk ^ kBelow}, {GXinvert, ~kBelow & 0xffffff},
      {GXclear, 0x000000}, {GXset, 0xffffff},      {GXnoop, kBelow},
      {GXand, kInk},  // not expressed: copies
  };
  XPoint square[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  for (const bool polygon : {true, false}) {
    for (const Case& c : cases) {
      const Pixmap pixmap = canvas(4, 4);
      XSetFunction(display, gc, GXcopy);
      XSetForeground(display, gc, kBelow);
      XFillRectangle(display, pixmap, gc, 0, 0, 4, 4);
      XSetForeground(display, gc, kInk);
      XSetFunction(display, gc, c.function);
      if (polygon) {
        XFillPolygon(display, pixmap, gc, square, 4, Convex, CoordModeOrigin);
      } else {
        XFillRectangle(display, pixmap, gc, 0, 0, 4, 4);
      }
      EXPECT_EQ(pixel_at(pixmap, 1, 1), c.result)
          << "function " << c.function << (polygon ? " polygon" : " rectangle");
    }
  }
}

TEST_F(Drawing, ClipRectanglesLimitDrawingUntilTheClipMaskIsReset) {
  const Pixmap pixmap = canvas();
  XRectangle rects[] = {{2, 2, 3, 3}, {10, 0, 1, 1}};
  EXPECT_EQ(XSetClipRectangles(display, gc, 1, 1, rects, 2, Unsorted), 1);
  XFillRectangle(display, pixmap, gc, 0, 0, 20, 20);
  EXPECT_EQ(pixels_of(pixmap), united(box(3, 3, 5, 5), box(11, 1, 11, 1)));

  XSetClipMask(display, gc, 0);
  XFillRectangle(display, pixmap, gc, 0, 0, 20, 20);
  EXPECT_EQ(pixels_of(pixmap).size(), 400u);
}

TEST_F(Drawing, EmptyClipRectangleListClipsEverything) {
  const Pixmap pixmap = canvas();
  XSetClipRectangles(display, gc, 0, 0, nullptr, 0, Unsorted);
  EXPECT_EQ(XFillRectangle(display, pixmap, gc, 0, 0, 20, 20), 1);
  EXPECT_TRUE(pixels_of(pixmap).empty());
}

TEST_F(Drawing, ClipMaskLetsThroughItsNonZeroPixelsShiftedByTheOrigin) {
  // Rows of the 4 x 2 bitmap, least significant bit first: x = 0 and 2, then x = 0 and 1.
  const char rows[] = {0b0101, 0b0011};
  const Pixmap mask = XCreateBitmapFromData(display, 1, rows, 4, 2);
  ASSERT_NE(mask, 0u);
  EXPECT_EQ(pixels_of(mask, 1), (PixelSet{{0, 0}, {2, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(record(mask).depth, 1);

  const Pixmap pixmap = canvas();
  XSetClipMask(display, gc, mask);
  XSetClipOrigin(display, gc, 5, 6);
  XFillRectangle(display, pixmap, gc, 0, 0, 20, 20);
  EXPECT_EQ(pixels_of(pixmap), (PixelSet{{5, 6}, {7, 6}, {5, 7}, {6, 7}}));
}

TEST_F(Drawing, ClipMaskThatNamesNothingOrAFreedPixmapDrawsUnclipped) {
  const Pixmap freed = canvas(2, 2);
  XFreePixmap(display, freed);
  for (const Pixmap mask : {Pixmap{999}, freed}) {
    const Pixmap pixmap = canvas(4, 4);
    XGCValues values{};
    values.clip_mask = mask;
    XChangeGC(display, gc, GCClipMask, &values);
    XFillRectangle(display, pixmap, gc, 0, 0, 4, 4);
    EXPECT_EQ(pixels_of(pixmap).size(), 16u) << "mask " << mask;
  }
}

TEST_F(Drawing, BitmapRowsArePaddedToWholeBytes) {
  // 10 pixels wide: two bytes a row; bit 1 of byte 1 is x = 9.
  const char rows[] = {0x01, 0x02, 0x00, 0x01};
  const Pixmap bitmap = XCreateBitmapFromData(display, 1, rows, 10, 2);
  EXPECT_EQ(pixels_of(bitmap, 1), (PixelSet{{0, 0}, {9, 0}, {8, 1}}));
  EXPECT_EQ(pixels_of(bitmap, 0).size(), 17u);
}

TEST_F(Drawing, ChangeGcCopiesTheHonouredFieldsOnly) {
  XGCValues values{};
  values.function = GXxor;
  values.foreground = 0x010203;
  values.background = 0x040506;
  values.line_width = 7;
  values.line_style = LineOnOffDash;
  values.cap_style = CapRound;
  values.join_style = JoinBevel;
  values.font = 42;
  values.clip_x_origin = -3;
  values.clip_y_origin = 9;
  values.clip_mask = 77;
  values.arc_mode = ArcChord;
  values.fill_style = FillTiled;
  const unsigned long honoured = GCFunction | GCForeground | GCBackground | GCLineWidth |
                                 GCLineStyle | GCCapStyle | GCJoinStyle | GCFont | GCClipXOrigin |
                                 GCClipYOrigin | GCClipMask | GCArcMode;
  XRectangle rect{0, 0, 1, 1};
  XSetClipRectangles(display, gc, 0, 0, &rect, 1, Unsorted);
  EXPECT_EQ(XChangeGC(display, gc, honoured | GCFillStyle | GCPlaneMask, &values), 1);
  EXPECT_EQ(gc->function, GXxor);
  EXPECT_EQ(gc->foreground, 0x010203u);
  EXPECT_EQ(gc->background, 0x040506u);
  EXPECT_EQ(gc->line_width, 7);
  EXPECT_EQ(gc->line_style, LineOnOffDash);
  EXPECT_EQ(gc->cap_style, CapRound);
  EXPECT_EQ(gc->join_style, JoinBevel);
  EXPECT_EQ(gc->font, 42u);
  EXPECT_EQ(gc->clip_x_origin, -3);
  EXPECT_EQ(gc->clip_y_origin, 9);
  EXPECT_EQ(gc->clip_mask, 77u);
  EXPECT_FALSE(gc->has_clip_rects) << "a clip mask replaces the rectangles";
  EXPECT_EQ(gc->arc_mode, ArcChord);
  EXPECT_EQ(XChangeGC(display, nullptr, honoured, &values), 0);
  EXPECT_EQ(XChangeGC(display, gc, honoured, nullptr), 0);
  EXPECT_EQ(XSetForeground(display, nullptr, 1), 1) << "setters leave a null GC alone";
}

TEST_F(Drawing, CopyAreaHandlesOverlapWithinOneDrawable) {
  const Pixmap pixmap = canvas(10, 1);
  XImage* ramp = image_of(10, 1, 0);
  for (int x = 0; x < 10; ++x) XPutPixel(ramp, x, 0, 0x100 * (x + 1));
  XPutImage(display, pixmap, gc, ramp, 0, 0, 0, 0, 10, 1);
  XDestroyImage(ramp);

  EXPECT_EQ(XCopyArea(display, pixmap, pixmap, gc, 0, 0, 6, 1, 2, 0), 1);
  const int expected[] = {1, 2, 1, 2, 3, 4, 5, 6, 9, 10};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(pixel_at(pixmap, x, 0), 0x100u * expected[x]) << "x " << x;
  }
}

TEST_F(Drawing, CopyAreaFromAPixmapToAWindowAndWithBadIds) {
  const Pixmap pixmap = canvas(4, 4);
  XFillRectangle(display, pixmap, gc, 1, 1, 2, 2);
  const Window w = XCreateSimpleWindow(display, 1, 0, 0, 30, 30, 0, 0, 0x0000ff);
  EXPECT_EQ(XCopyArea(display, pixmap, w, gc, 0, 0, 4, 4, 10, 20), 1);
  EXPECT_EQ(pixels_of(w), box(11, 21, 12, 22));
  EXPECT_EQ(pixel_at(w, 10, 20), 0u);
  EXPECT_EQ(pixel_at(w, 14, 20), 0x0000ffu);
  EXPECT_EQ(XCopyArea(display, 99, w, gc, 0, 0, 4, 4, 0, 0), 0);
  EXPECT_EQ(XCopyArea(display, pixmap, 99, gc, 0, 0, 4, 4, 0, 0), 0);
}

TEST_F(Drawing, PutImageWritesOnlyTheInsidePartAndZeroForSourceOutsideTheImage) {
  const Pixmap pixmap = canvas(4, 4);
  XImage* image = image_of(3, 3, 0x111111);
  EXPECT_EQ(XPutImage(display, pixmap, gc, image, 0, 0, 2, 2, 3, 3), 1);
  EXPECT_EQ(pixels_of(pixmap, 0x111111), box(2, 2, 3, 3));

  const Pixmap second = canvas(4, 1);
  XSetForeground(display, gc, 0xabcdef);
  XFillRectangle(display, second, gc, 0, 0, 4, 1);
  EXPECT_EQ(XPutImage(display, second, gc, image, 1, 0, 0, 0, 4, 1), 1);
  EXPECT_EQ(pixels_of(second, 0x111111), box(0, 0, 1, 0));
  EXPECT_EQ(pixels_of(second, 0), box(2, 0, 3, 0)) << "columns past the image write 0";
  XDestroyImage(image);
}

TEST_F(Drawing, PutImageOfABitmapWritesZerosAndOnes) {
  const Pixmap pixmap = canvas(8, 1);
  XSetForeground(display, gc, 0x777777);
  XFillRectangle(display, pixmap, gc, 0, 0, 8, 1);
  auto* data = static_cast<char*>(std::calloc(1, 1));
  data[0] = 0b10000001;
  XImage* bitmap = XCreateImage(display, nullptr, 1, XYBitmap, 0, data, 8, 1, 8, 0);
  EXPECT_EQ(XPutImage(display, pixmap, nullptr, bitmap, 0, 0, 0, 0, 8, 1), 1);
  EXPECT_EQ(pixels_of(pixmap, 1), (PixelSet{{0, 0}, {7, 0}}));
  EXPECT_EQ(pixels_of(pixmap, 0), box(1, 0, 6, 0));
  XDestroyImage(bitmap);
}

TEST_F(Drawing, PutImageWithAClipWritesOnlyInsideTheClip) {
  const Pixmap pixmap = canvas(6, 6);
  XRectangle rect{1, 1, 2, 2};
  XSetClipRectangles(display, gc, 0, 0, &rect, 1, Unsorted);
  XImage* image = image_of(6, 6, 0x222222);
  EXPECT_EQ(XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, 6, 6), 1);
  EXPECT_EQ(pixels_of(pixmap, 0x222222), box(1, 1, 2, 2));
  XDestroyImage(image);
}

TEST_F(Drawing, PutImageRefusesMissingDrawablesAndImages) {
  const Pixmap pixmap = canvas(2, 2);
  XImage* image = image_of(2, 2, 1);
  EXPECT_EQ(XPutImage(display, 99, gc, image, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(XPutImage(display, pixmap, gc, nullptr, 0, 0, 0, 0, 2, 2), 0);
  XImage empty = *image;
  empty.data = nullptr;
  EXPECT_EQ(XPutImage(display, pixmap, gc, &empty, 0, 0, 0, 0, 2, 2), 0);
  XDestroyImage(image);
}

TEST_F(Drawing, GetImageReadsZeroOutsideTheBufferAndGetPixelMasksTo24Bits) {
  const Pixmap pixmap = canvas(4, 4);
  record(pixmap).pixels.flushed()[0] = 0xff123456;
  XImage* image = XGetImage(display, pixmap, -1, -1, 3, 3, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->bytes_per_line, 12);
  EXPECT_EQ(image->bits_per_pixel, 32);
  EXPECT_EQ(image->depth, 32);
  std::uint32_t raw = 0;
  std::memcpy(&raw, image->data + 1 * 12 + 1 * 4, 4);
  EXPECT_EQ(raw, 0xff123456u) << "buffer words are copied unmasked";
  EXPECT_EQ(XGetPixel(image, 1, 1), 0x123456u);
  for (const Pixel& outside : {Pixel{0, 0}, Pixel{1, 0}, Pixel{0, 2}}) {
    EXPECT_EQ(XGetPixel(image, outside.first, outside.second), 0u);
  }
  XDestroyImage(image);
  EXPECT_EQ(XGetImage(display, 99, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);
}

TEST_F(Drawing, CreateImageDescribesOneBitAndThirtyTwoBitLayouts) {
  XImage* bitmap = XCreateImage(display, nullptr, 1, XYBitmap, 0,
                                static_cast<char*>(std::calloc(2, 2)), 10, 2, 0, 0);
  EXPECT_EQ(bitmap->bits_per_pixel, 1);
  EXPECT_EQ(bitmap->bytes_per_line, 2);
  EXPECT_EQ(bitmap->bitmap_pad, 32);
  EXPECT_EQ(XPutPixel(bitmap, 9, 1, 5), 1);
  EXPECT_EQ(static_cast<unsigned char>(bitmap->data[3]), 0x02);
  EXPECT_EQ(XGetPixel(bitmap, 9, 1), 1u);
  EXPECT_EQ(XPutPixel(bitmap, 9, 1, 0), 1);
  EXPECT_EQ(bitmap->data[3], 0);
  EXPECT_EQ(XPutPixel(bitmap, 10, 0, 1), 0) << "outside";
  EXPECT_EQ(XGetPixel(bitmap, 0, -1), 0u);
  EXPECT_EQ(XDestroyImage(bitmap), 1);

  XImage* colour = XCreateImage(display, nullptr, 24, ZPixmap, 0,
                                static_cast<char*>(std::calloc(3, 4)), 3, 1, 0, 0);
  EXPECT_EQ(colour->bits_per_pixel, 32);
  EXPECT_EQ(colour->bytes_per_line, 12);
  EXPECT_EQ(colour->red_mask, 0xff0000u);
  EXPECT_EQ(XPutPixel(colour, 2, 0, 0xff00ff00), 1);
  std::uint32_t stored = 0;
  std::memcpy(&stored, colour->data + 8, 4);
  EXPECT_EQ(stored, 0xff00ff00u) << "stored unmasked";
  EXPECT_EQ(XGetPixel(colour, 2, 0), 0x00ff00u);
  XDestroyImage(colour);
  EXPECT_EQ(XDestroyImage(nullptr), 0);
}

TEST_F(Drawing, FreedPixmapKeepsItsSlotButTakesNoMoreDrawing) {
  const Pixmap pixmap = canvas(4, 4);
  const Window w = XCreateSimpleWindow(display, 1, 0, 0, 30, 30, 0, 0, 0);
  EXPECT_EQ(XFreePixmap(display, w), 0);
  EXPECT_EQ(XFreePixmap(display, 1), 0) << "the root";
  EXPECT_EQ(XFreePixmap(display, 99), 0);
  EXPECT_EQ(XFreePixmap(display, pixmap), 1);
  EXPECT_EQ(record(pixmap).hdc, nullptr);
  EXPECT_EQ(record(pixmap).width, 0);
  EXPECT_EQ(XFillRectangle(display, pixmap, gc, 0, 0, 4, 4), 0);
  EXPECT_EQ(XDrawLine(display, pixmap, gc, 0, 0, 4, 4), 0);
  EXPECT_EQ(XGetImage(display, pixmap, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);
  EXPECT_EQ(canvas(2, 2), pixmap + 2) << "ids are not reused";
  EXPECT_EQ(XFillRectangle(display, w, gc, 0, 0, 1, 1), 1) << "the window is untouched";
}

TEST_F(Drawing, FreedDefaultGcLeavesNullGcDrawingWithNothingToDraw) {
  const Pixmap pixmap = canvas(4, 4);
  XSetForeground(display, gc, 0xffffff);
  XFillRectangle(display, pixmap, gc, 0, 0, 4, 4);
  EXPECT_EQ(XFillRectangle(display, pixmap, nullptr, 0, 0, 1, 1), 1) << "the default GC draws";
  EXPECT_EQ(pixels_of(pixmap, 0), (PixelSet{{0, 0}})) << "in its black foreground";
  EXPECT_EQ(XFreeGC(display, WFXDefaultGC(display, 0)), 1);
  EXPECT_EQ(WFXDefaultGC(display, 0), nullptr);
  EXPECT_EQ(XFillRectangle(display, pixmap, nullptr, 0, 0, 4, 4), 0);
  EXPECT_EQ(XDrawPoint(display, pixmap, nullptr, 1, 1), 0);
  EXPECT_EQ(XDrawArc(display, pixmap, nullptr, 0, 0, 3, 3, 0, 23040), 0);
  EXPECT_EQ(XDrawString(display, pixmap, nullptr, 0, 3, "x", 1), 0);
  EXPECT_EQ(pixels_of(pixmap, 0), (PixelSet{{0, 0}}));
  EXPECT_EQ(XFreeGC(display, WFXDefaultGC(display, 0)), 0);
}
