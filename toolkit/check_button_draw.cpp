#include "toolkit/draw.hpp"
#include "toolkit/widget_draw.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

namespace {

// Side of the check box in pixels.
constexpr int kBox = 15;

}  // namespace

void GtkCheckButton::draw() {
  if (!visible) return;
  SStyle style = resolved_style();
  if (!sensitive) use_text_colour(*this, style, insensitive_fg);
  const int h = height();
  const int by = y0 + (h - kBox) / 2;
  const bool box_right = indicator_position == 1;
  const int bx = box_right ? x1 - 17 : x0 + 2;
  const int text_x = box_right ? x0 + 2 : x0 + 23;

  // shell
  XSetForeground(display, gc, widget_pixel(*this, box_fill));
  xf::draw_shell(display, window, gc, style, box_fill, true, 0.0, bx, by, bx + kBox, by + kBox,
                 true);
  XSetForeground(display, gc, style.border_pixel);
  set_line_width(*this, 1);
  if (xf::shell_rounded_flag())
    xf::shell_rounded_flag() = false;  // the card's edge band frames the box
  else
    draw_box(*this, bx, by, kBox, kBox);

  // mark
  const int mid = (2 * by + kBox) / 2;
  if (inconsistent) {
    XSetForeground(display, gc, style.fg_pixel);
    set_line_width(*this, 2);
    XDrawLine(display, window, gc, bx + 3, mid, bx + 12, mid);
    set_line_width(*this, 1);
  } else if (active) {
    const int cx = (2 * bx + kBox) / 2;
    XSetForeground(display, gc, style.fg_pixel);
    set_line_width(*this, 2);
    XDrawLine(display, window, gc, cx - 5, mid, cx - 1, mid + 5);
    XDrawLine(display, window, gc, cx - 1, mid + 5, cx + 5, mid - 5);
    set_line_width(*this, 1);
  }

  // text and focus
  if (style.font != nullptr && !text.empty()) {
    XSetForeground(display, gc, style.fg_pixel);
    draw_text(*this, style, text_x, widget_baseline(y0, h, style.font->ascent, style.font->descent),
              text);
  }
  if (has_focus) {
    XSetForeground(display, gc, style.border_pixel);
    xf::draw_rounded_outline(display, window, gc, style, x0, y0, x1, y1);
  }
  XFlush(display);
}
