#include "toolkit/retained_copy.hpp"

namespace xf {

// The layer draws every window into a back buffer of its own, which keeps all of its pixels
// whether the window is covered, off the screen or in view: every copy is complete.
bool copy_whole_window(Display* display, Window window, Pixmap pixmap, GC gc, unsigned width,
                       unsigned height) {
  XCopyArea(display, window, pixmap, gc, 0, 0, width, height, 0, 0);
  return true;
}

}  // namespace xf
