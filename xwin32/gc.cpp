#include <algorithm>

#include "xwin32/internal.hpp"

namespace {

// Runs set(gc) under the lock; a null GC is left alone. Setters report 1 either way.
template <class Set>
int set_field(GC gc, Set set) {
  std::lock_guard lock(g_mu);
  if (gc) set(*gc);
  return 1;
}

}  // namespace

GC gc_or_default(GC gc) {
  if (gc) return gc;
  return g_open_display ? g_open_display->default_gc : nullptr;
}

extern "C" {

GC XCreateGC(Display* display, Drawable, unsigned long valuemask, XGCValues* values) {
  std::lock_guard lock(g_mu);
  GC gc = g_gcs.emplace_back(std::make_unique<_XGC>()).get();
  if (values && valuemask) XChangeGC(display, gc, valuemask, values);
  return gc;
}

int XChangeGC(Display*, GC gc, unsigned long valuemask, XGCValues* values) {
  std::lock_guard lock(g_mu);
  if (!gc || !values) return 0;
  if (valuemask & GCFunction) gc->function = values->function;
  if (valuemask & GCForeground) gc->foreground = values->foreground;
  if (valuemask & GCBackground) gc->background = values->background;
  if (valuemask & GCLineWidth) gc->line_width = values->line_width;
  if (valuemask & GCLineStyle) gc->line_style = values->line_style;
  if (valuemask & GCCapStyle) gc->cap_style = values->cap_style;
  if (valuemask & GCJoinStyle) gc->join_style = values->join_style;
  if (valuemask & GCFont) gc->font = values->font;
  if (valuemask & GCClipXOrigin) gc->clip_x_origin = values->clip_x_origin;
  if (valuemask & GCClipYOrigin) gc->clip_y_origin = values->clip_y_origin;
  if (valuemask & GCClipMask) {
    gc->clip_mask = values->clip_mask;
    gc->has_clip_rects = false;
  }
  if (valuemask & GCArcMode) gc->arc_mode = values->arc_mode;
  return 1;
}

int XFreeGC(Display*, GC gc) {
  std::lock_guard lock(g_mu);
  const auto hit =
      std::find_if(g_gcs.begin(), g_gcs.end(),
                   [gc](const std::unique_ptr<_XGC>& owned) { return owned.get() == gc; });
  if (hit == g_gcs.end()) return 0;
  if (g_open_display && g_open_display->default_gc == gc) g_open_display->default_gc = nullptr;
  g_gcs.erase(hit);
  return 1;
}

int XSetForeground(Display*, GC gc, unsigned long foreground) {
  return set_field(gc, [&](_XGC& target) { target.foreground = foreground; });
}

int XSetBackground(Display*, GC gc, unsigned long background) {
  return set_field(gc, [&](_XGC& target) { target.background = background; });
}

int XSetFont(Display*, GC gc, Font font) {
  return set_field(gc, [&](_XGC& target) { target.font = font; });
}

int XSetLineAttributes(Display*, GC gc, unsigned int line_width, int line_style, int cap_style,
                       int join_style) {
  return set_field(gc, [&](_XGC& target) {
    target.line_width = static_cast<int>(line_width);
    target.line_style = line_style;
    target.cap_style = cap_style;
    target.join_style = join_style;
  });
}

int XSetFunction(Display*, GC gc, int function) {
  return set_field(gc, [&](_XGC& target) { target.function = function; });
}

int XSetClipMask(Display*, GC gc, Pixmap pixmap) {
  return set_field(gc, [&](_XGC& target) {
    target.clip_mask = pixmap;
    target.has_clip_rects = false;
  });
}

int XSetClipOrigin(Display*, GC gc, int clip_x_origin, int clip_y_origin) {
  return set_field(gc, [&](_XGC& target) {
    target.clip_x_origin = clip_x_origin;
    target.clip_y_origin = clip_y_origin;
  });
}

// The ordering hint is ignored: the region is built from the whole list every time.
int XSetClipRectangles(Display*, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int) {
  return set_field(gc, [&](_XGC& target) {
    target.clip_mask = 0;
    target.clip_x_origin = clip_x_origin;
    target.clip_y_origin = clip_y_origin;
    target.clip_rects.clear();
    if (rectangles && n > 0) target.clip_rects.assign(rectangles, rectangles + n);
    target.has_clip_rects = true;
  });
}

}  // extern "C"
