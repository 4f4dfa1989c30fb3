// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "tests/toolkit/x_display.hpp"

#include "toolkit/caches.hpp"

#include <cstdlib>

namespace toolkit_test {

namespace {

int g_errors = 0;

int count_error(Display*, XErrorEvent*) {
  ++g_errors;
  return 0;
}

Display* open_display() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    ADD_FAILURE() << "DISPLAY is not set: these tests need an X server";
    std::exit(1);
  }
  Display* d = XOpenDisplay(name);
  if (d == nullptr) {
    ADD_FAILURE() << "cannot open display " << name;
    std::exit(1);
  }
  XSetErrorHandler(count_error);
  return d;
}

// The toolkit leaves cached fonts to the display connection; the tests own that connection,
// so they release the fonts before closing it and leave nothing behind for leak checkers.
class ReleaseDisplay : public testing::Environment {
 public:
  void TearDown() override {
    for (const auto& [key, font] : xf::font_cache()) XFreeFont(key.first, font);
    xf::font_cache().clear();
  }
};

const testing::Environment* const g_release = testing::AddGlobalTestEnvironment(new ReleaseDisplay);

}  // namespace

Display* display() {
  static Display* d = open_display();
  return d;
}

int screen() { return WFXDefaultScreen(display()); }
Window root() { return WFXRootWindow(display(), screen()); }
int x_error_count() {
  XSync(display(), False);
  return g_errors;
}

ScopedPixmap::ScopedPixmap(int width, int height, std::uint32_t pixel)
    : id_(XCreatePixmap(display(), root(), unsigned(width), unsigned(height),
                        unsigned(WFXDefaultDepth(display(), screen())))) {
  fill(id_, pixel, 0, 0, width, height);
}

ScopedPixmap::~ScopedPixmap() { XFreePixmap(display(), id_); }

ScopedWindow::ScopedWindow(int x, int y, int width, int height, std::uint32_t background)
    : id_(XCreateSimpleWindow(display(), root(), x, y, unsigned(width), unsigned(height), 0, 0,
                              background)) {
  XMapWindow(display(), id_);
  XWindowAttributes attributes{};
  do XSync(display(), False);
  while (XGetWindowAttributes(display(), id_, &attributes) && attributes.map_state != IsViewable);
}

ScopedWindow::~ScopedWindow() {
  XDestroyWindow(display(), id_);
  XSync(display(), False);
}

std::vector<std::uint32_t> read_pixels(Drawable d, int x, int y, int width, int height) {
  XImage* image =
      XGetImage(display(), d, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<std::uint32_t> out;
  out.reserve(std::size_t(width) * std::size_t(height));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      out.push_back(std::uint32_t(XGetPixel(image, i, j)) & 0xFFFFFFu);
  XDestroyImage(image);
  return out;
}

void fill(Drawable d, std::uint32_t pixel, int x, int y, int width, int height) {
  GC gc = WFXDefaultGC(display(), screen());
  XSetForeground(display(), gc, pixel);
  XFillRectangle(display(), d, gc, x, y, unsigned(width), unsigned(height));
}

XFontStruct fake_font(Font id, int width) {
  XFontStruct font{};
  font.fid = id;
  font.min_char_or_byte2 = 0;
  font.max_char_or_byte2 = 255;
  font.min_bounds.width = static_cast<decltype(font.min_bounds.width)>(width);
  font.max_bounds.width = static_cast<decltype(font.min_bounds.width)>(width);
  font.ascent = 10;
  font.descent = 3;
  return font;
}

}  // namespace toolkit_test
