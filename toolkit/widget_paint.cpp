#include "toolkit/widget_paint.hpp"

#include "toolkit/caches.hpp"

std::uint32_t widget_pixel(const WidgetHead& widget, Srgb colour) {
  // The registry's connection is the one its pixels were allocated on.
  Display* display = widget.styles != nullptr ? widget.styles->display : widget.display;
  const int screen = widget.styles != nullptr ? widget.styles->screen : widget.screen;
  return xf::alloc_color_cached(display, screen, colour.r, colour.g, colour.b);
}

void use_text_colour(const WidgetHead& widget, SStyle& style, Srgb fg) {
  style.fg_pixel = widget_pixel(widget, fg);
  style.fg = fg;
  style.valid = true;
}

void draw_text(const WidgetHead& widget, const SStyle& style, int x, int baseline,
               std::string_view text) {
  if (style.font == nullptr || text.empty()) return;
  XSetFont(widget.display, widget.gc, style.font->fid);
  XDrawString(widget.display, widget.window, widget.gc, x, baseline, text.data(),
              static_cast<int>(text.size()));
}

void draw_box(const WidgetHead& widget, int x, int y, int w, int h) {
  if (w < 0 || h < 0) return;
  XDrawRectangle(widget.display, widget.window, widget.gc, x, y, static_cast<unsigned>(w),
                 static_cast<unsigned>(h));
}

void fill_box(const WidgetHead& widget, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  XFillRectangle(widget.display, widget.window, widget.gc, x, y, static_cast<unsigned>(w),
                 static_cast<unsigned>(h));
}

void set_line_width(const WidgetHead& widget, int width) {
  XGCValues values{};
  values.line_width = width;
  XChangeGC(widget.display, widget.gc, GCLineWidth, &values);
}
