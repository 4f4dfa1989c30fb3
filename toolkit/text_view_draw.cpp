#include "runtime/design.hpp"
#include "toolkit/draw.hpp"
#include "toolkit/rounded.hpp"
#include "toolkit/text_view_line_rules.hpp"
#include "toolkit/text_view_rules.hpp"
#include "toolkit/widget_draw.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace {

const TextMetrics& metrics_of(const GtkTextView& view) {
  return style_metrics(view.resolved_style());
}

}  // namespace

int GtkTextView::pad_px() const {
  return xf::rounded_design_active() ? std::max(pad, xf::design_inset(0)) : pad;
}

void GtkTextView::set_text(std::string value) {
  text = std::move(value);
  cursor = 0;
  top_row = 0;
}

void GtkTextView::build_lines(std::vector<DisplayLine>& out) const {
  out = text_view_lines(*this, metrics_of(*this));
}

int GtkTextView::visible_rows() const { return text_view_visible_rows(*this, metrics_of(*this)); }

void GtkTextView::ensure_cursor_visible() {
  text_view_ensure_cursor_visible(*this, metrics_of(*this));
}

bool GtkTextView::on_button_press(int x, int y, int button) {
  return text_view_press(*this, metrics_of(*this), x, y, button);
}

bool GtkTextView::on_scroll(int x, int y, int button) {
  return text_view_scroll(*this, metrics_of(*this), x, y, button);
}

bool GtkTextView::on_key(KeySym keysym, const char* typed) {
  return text_view_key(*this, metrics_of(*this), keysym, typed);
}

void GtkTextView::draw() {
  if (!visible) return;
  const SStyle style = resolved_style();
  const TextMetrics& metrics = style_metrics(style);

  // field
  draw_text_field(*this, style, bg, insensitive_bg, focus_border);

  // lines
  const std::vector<DisplayLine>& lines = text_view_lines(*this, metrics);
  const int inset = pad_px();
  const int row_height = text_view_line_height(metrics);
  const int rows = text_view_visible_rows(*this, metrics);
  const std::string_view bytes = text;
  XSetForeground(display, gc, sensitive ? style.fg_pixel : widget_pixel(*this, insensitive_fg));
  for (int k = 0; k < rows; ++k) {
    const long index = long{top_row} + k;
    if (index < 0) continue;
    if (index >= static_cast<long>(lines.size())) break;
    const DisplayLine line = lines[std::size_t(index)];
    draw_text(*this, style, text_view_line_x(*this, metrics, line),
              y0 + inset + k * row_height + text_view_ascent(metrics),
              bytes.substr(std::size_t(line.start), std::size_t(line.length)));
  }

  // caret
  if (show_cursor && has_focus && sensitive) {
    const int r = text_view_caret_line(lines, cursor);
    if (r - top_row >= 0 && r - top_row < rows) {
      const DisplayLine line = lines[std::size_t(r)];
      const int t = y0 + inset + (r - top_row) * row_height;
      const int prefix = cursor > line.start ? cursor - line.start : 0;
      const int cx = text_view_line_x(*this, metrics, line) +
                     metrics.width(bytes.substr(std::size_t(line.start), std::size_t(prefix)));
      XSetForeground(display, gc, widget_pixel(*this, cursor_fg));
      XDrawLine(display, window, gc, cx, t + 1, cx, t + row_height - 3);
    }
  }
  XFlush(display);
}
