#include <algorithm>

#include "xwin32/internal.hpp"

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
  const auto hit = std::find_if(g_gcs.begin(), g_gcs.end(),
                                [gc](const std::unique_ptr<_XGC>& owned) { return owned.get() == gc; });
  if (hit == g_gcs.end()) return 0;
  if (g_display && g_display->default_gc == gc) g_display->default_gc = nullptr;
  g_gcs.erase(hit);
  return 1;
}

}  // extern "C"
