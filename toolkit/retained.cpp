#include "toolkit/retained.hpp"

#include "runtime/design.hpp"
#include "toolkit/retained_copy.hpp"

#include <algorithm>

namespace xf {

namespace {

GC default_gc(Display* display) { return WFXDefaultGC(display, WFXDefaultScreen(display)); }

}  // namespace

RetainedScene& retained_scene() {
  static RetainedScene scene;
  return scene;
}

void retained_capture(Display* display, Window window) {
  RetainedScene& scene = retained_scene();
  if (render_mode_state() == kRenderImmediate || !scene.requested) return;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  if (attributes.map_state != IsViewable) return;
  if (window != scene.window) {
    scene.valid = false;
    scene.window = window;
  }
  if (scene.pixmap == 0 || scene.width != attributes.width || scene.height != attributes.height) {
    // The scene's pixmap is freed here and nowhere else.
    if (scene.pixmap != 0) XFreePixmap(display, scene.pixmap);
    scene.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(attributes.width),
                                 static_cast<unsigned>(attributes.height),
                                 static_cast<unsigned>(attributes.depth));
    scene.width = attributes.width;
    scene.height = attributes.height;
    scene.valid = false;
  }
  // A copy that missed part of the frame leaves the scene invalid: the exposure that shows
  // that part again then redraws everything instead of showing what the pixmap held before.
  scene.valid =
      copy_whole_window(display, window, scene.pixmap, default_gc(display),
                        static_cast<unsigned>(scene.width), static_cast<unsigned>(scene.height));
}

bool retained_present(Display* display, Window window, int x, int y, int w, int h) {
  RetainedScene& scene = retained_scene();
  scene.requested = true;
  const std::int32_t mode = render_mode_state();
  if (mode == kRenderImmediate) return false;
  if (!scene.valid || scene.pixmap == 0 || window != scene.window) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  if (attributes.width != scene.width || attributes.height != scene.height) {
    scene.valid = false;
    return false;
  }
  if (mode == kRenderDirty && w > 0 && h > 0) {
    const long long left = std::max(x, 0);
    const long long top = std::max(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + w, scene.width);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + h, scene.height);
    if (left < right && top < bottom)
      XCopyArea(display, scene.pixmap, window, default_gc(display), static_cast<int>(left),
                static_cast<int>(top), static_cast<unsigned>(right - left),
                static_cast<unsigned>(bottom - top), static_cast<int>(left), static_cast<int>(top));
  } else {
    XCopyArea(display, scene.pixmap, window, default_gc(display), 0, 0,
              static_cast<unsigned>(scene.width), static_cast<unsigned>(scene.height), 0, 0);
  }
  XFlush(display);
  return true;
}

}  // namespace xf
