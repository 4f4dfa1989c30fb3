#pragma once
// The capture's copy of a window into the retained scene's pixmap, which differs between the
// X server and the layer in what a window still holds where it cannot be seen.
#include "platform/xlib.hpp"

namespace xf {

// Copies the window's top-left width x height pixels into `pixmap` with `gc`. True only when
// the copy holds the whole frame the window was drawn with, so that the scene may answer
// later exposures from it.
bool copy_whole_window(Display* display, Window window, Pixmap pixmap, GC gc, unsigned width,
                       unsigned height);

}  // namespace xf
