#include "toolkit/caches.hpp"
#include "toolkit/draw.hpp"
#include "toolkit/widget_draw.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <utility>

void GtkButton::draw() {
  if (!visible) return;
  SStyle style = resolved_style();
  if (!sensitive) use_text_colour(*this, style, insensitive_fg);
  if (pressed) {
    std::swap(style.bg_pixel, style.active_pixel);
    style.bg = style.active;
  }
  const int w = width();
  const int h = height();
  xf::draw_polished_control(display, window, gc, style, x0, y0, x1, y1);

  if (is_default) {
    XSetForeground(display, gc, style.border_pixel);
    draw_box(*this, x0 + 1, y0 + 1, w < 3 ? 0 : w - 2, h < 3 ? 0 : h - 2);
  }

  if (style.font != nullptr && !text.empty()) {
    const int inset = widget_text_inset(xf::font_height(style));
    const std::string shown = xf::fit_text(style, text, w - 2 * inset);
    if (!shown.empty()) {
      XSetForeground(display, gc, style.fg_pixel);
      const int x = button_text_x(x0, x1, inset, xf::text_width_cached(style.font, shown));
      draw_text(*this, style, x, widget_baseline(y0, h, style.font->ascent, style.font->descent),
                shown);
    }
  }

  if (has_focus) {
    XSetForeground(display, gc, style.border_pixel);
    draw_box(*this, x0 + 3, y0 + 3, w - 6, h - 6);
  }
  XFlush(display);
}
