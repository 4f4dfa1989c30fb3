// A flush copies only what changed since the last one; whatever a drawing call changed must
// reach the window all the same.
#include "tests/xwin32/layer_fixture.hpp"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 90;

using Pixels = std::vector<std::uint32_t>;

// The window's client area as the screen shows it, in the buffer's 0x00RRGGBB words.
Pixels screen_pixels(HWND window) {
  DrawableImpl copy;
  EXPECT_TRUE(make_dib(copy, kWidth, kHeight));
  WindowDc screen(window);
  BitBlt(copy.hdc.get(), 0, 0, kWidth, kHeight, screen.get(), 0, 0, SRCCOPY);
  const std::uint32_t* words = copy.pixels.flushed();
  Pixels pixels(words, words + kWidth * kHeight);
  for (std::uint32_t& pixel : pixels) pixel &= 0xffffff;
  return pixels;
}

Pixels buffer_pixels(const DrawableImpl& drawable) {
  const std::uint32_t* words = drawable.pixels.flushed();
  return Pixels(words, words + kWidth * kHeight);
}

struct Step {
  std::string name;
  std::function<void(Display*, Window, GC)> draw;
};

XImage* solid_image(unsigned width, unsigned height, unsigned long pixel) {
  auto* data = static_cast<char*>(std::malloc(width * height * 4));
  XImage* image = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, data, width, height, 32, 0);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) XPutPixel(image, x, y, pixel);
  }
  return image;
}

const std::vector<Step>& steps() {
  static const std::vector<Step> kSteps = {
      {"point", [](Display* d, Window w, GC gc) { XDrawPoint(d, w, gc, 230, 85); }},
      {"line", [](Display* d, Window w, GC gc) { XDrawLine(d, w, gc, 3, 80, 200, 4); }},
      {"rectangle outline",
       [](Display* d, Window w, GC gc) { XDrawRectangle(d, w, gc, 150, 10, 60, 40); }},
      {"filled rectangles",
       [](Display* d, Window w, GC gc) {
         XRectangle rectangles[] = {{5, 5, 10, 10}, {220, 70, 15, 15}};
         XFillRectangles(d, w, gc, rectangles, 2);
       }},
      {"polygon",
       [](Display* d, Window w, GC gc) {
         XPoint points[] = {{100, 20}, {140, 60}, {90, 70}};
         XFillPolygon(d, w, gc, points, 3, Complex, CoordModeOrigin);
       }},
      {"arcs",
       [](Display* d, Window w, GC gc) {
         XDrawArc(d, w, gc, 10, 40, 30, 30, 0, 23040);
         XFillArc(d, w, gc, 60, 40, 20, 30, 64 * 30, 64 * 200);
       }},
      {"text",
       [](Display* d, Window w, GC gc) {
         XFontStruct* font = XLoadQueryFont(d, "fixed");
         XSetFont(d, gc, font->fid);
         XDrawString(d, w, gc, 20, 30, "flushed text", 12);
         XFreeFont(d, font);
       }},
      {"wide dashed line",
       [](Display* d, Window w, GC gc) {
         XSetLineAttributes(d, gc, 5, LineOnOffDash, CapRound, JoinRound);
         XDrawLine(d, w, gc, 10, 60, 230, 60);
         XSetLineAttributes(d, gc, 0, LineSolid, CapButt, JoinMiter);
       }},
      {"copy from a pixmap",
       [](Display* d, Window w, GC gc) {
         const Pixmap pixmap = XCreatePixmap(d, w, 30, 20, 32);
         XFillRectangle(d, pixmap, gc, 0, 0, 30, 20);
         XCopyArea(d, pixmap, w, gc, 0, 0, 30, 20, 180, 5);
         XFreePixmap(d, pixmap);
       }},
      {"overlapping copy within the window",
       [](Display* d, Window w, GC gc) { XCopyArea(d, w, w, gc, 0, 0, 120, 50, 40, 30); }},
      {"image",
       [](Display* d, Window w, GC gc) {
         XImage* image = solid_image(25, 15, 0x3366ff);
         XPutImage(d, w, gc, image, 0, 0, 200, 60, 25, 15);
         XDestroyImage(image);
       }},
      {"image partly outside",
       [](Display* d, Window w, GC gc) {
         XImage* image = solid_image(40, 40, 0xff6633);
         XPutImage(d, w, gc, image, 0, 0, kWidth - 20, -10, 40, 40);
         XDestroyImage(image);
       }},
      {"clipped image",
       [](Display* d, Window w, GC gc) {
         XRectangle clip{70, 10, 20, 20};
         XSetClipRectangles(d, gc, 0, 0, &clip, 1, Unsorted);
         XImage* image = solid_image(50, 50, 0x66ff33);
         XPutImage(d, w, gc, image, 0, 0, 60, 0, 50, 50);
         XDestroyImage(image);
         XSetClipMask(d, gc, None);
       }},
      {"cleared area", [](Display* d, Window w, GC) { XClearArea(d, w, 30, 10, 50, 30, False); }},
      {"cleared window",
       [](Display* d, Window w, GC) {
         XSetWindowBackground(d, w, 0xabcdef);
         XClearWindow(d, w);
       }},
  };
  return kSteps;
}

}  // namespace

using Present = LayerTest;

TEST_F(Present, EveryKindOfDrawingReachesTheWindowAtTheNextFlush) {
  const Window w = XCreateSimpleWindow(display, 1, 30, 30, kWidth, kHeight, 0, 0, 0x102030);
  ASSERT_EQ(XMapWindow(display, w), 1);
  XSync(display, False);
  const DrawableImpl& drawable = record(w);
  ASSERT_EQ(drawable.width, kWidth);
  ASSERT_EQ(buffer_pixels(drawable), screen_pixels(hwnd_of(w))) << "mapping shows the buffer";

  GC gc = XCreateGC(display, w, 0, nullptr);
  unsigned long ink = 0xf02010;
  for (const Step& step : steps()) {
    SCOPED_TRACE(step.name);
    const Pixels before = buffer_pixels(drawable);
    ink = (ink * 7 + 0x3a5f11) & 0xffffff;
    XSetForeground(display, gc, ink);
    step.draw(display, w, gc);
    const Pixels drawn = buffer_pixels(drawable);
    ASSERT_NE(drawn, before) << "the step draws something";
    EXPECT_EQ(screen_pixels(hwnd_of(w)), before) << "nothing shows before the flush";
    XFlush(display);
    EXPECT_EQ(screen_pixels(hwnd_of(w)), drawn);
  }
  XFreeGC(display, gc);
}

TEST_F(Present, AFlushWithNothingDrawnLeavesTheWindowAlone) {
  const Window w = XCreateSimpleWindow(display, 1, 30, 30, kWidth, kHeight, 0, 0, 0x102030);
  ASSERT_EQ(XMapWindow(display, w), 1);
  XFlush(display);
  // Painted on the screen behind the layer's back: only a flush with changes may cover it.
  {
    WindowDc screen(hwnd_of(w));
    SetPixelV(screen.get(), 5, 5, RGB(1, 2, 3));
  }
  XFlush(display);
  {
    WindowDc screen(hwnd_of(w));
    EXPECT_EQ(GetPixel(screen.get(), 5, 5), RGB(1, 2, 3));
  }
  GC gc = XCreateGC(display, w, 0, nullptr);
  XSetForeground(display, gc, 0xffffff);
  XDrawPoint(display, w, gc, 100, 50);
  XFlush(display);
  WindowDc screen(hwnd_of(w));
  EXPECT_EQ(GetPixel(screen.get(), 100, 50), RGB(0xff, 0xff, 0xff));
  EXPECT_EQ(GetPixel(screen.get(), 5, 5), RGB(1, 2, 3)) << "a change elsewhere copies only itself";
  XFreeGC(display, gc);
}
