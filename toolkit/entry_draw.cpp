#include "toolkit/draw.hpp"
#include "toolkit/entry_rules.hpp"
#include "toolkit/widget_draw.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <algorithm>

namespace {

const TextMetrics& metrics_of(const GtkEntry& entry) {
  return style_metrics(entry.resolved_style());
}

}  // namespace

int GtkEntry::on_button_press(int x, int y, int button) {
  return entry_press(*this, metrics_of(*this), x, y, button);
}

bool GtkEntry::on_motion(int x, int) { return entry_motion(*this, metrics_of(*this), x); }

bool GtkEntry::on_key(KeySym keysym, const char* typed) {
  return entry_key(*this, metrics_of(*this), keysym, typed);
}

void GtkEntry::set_text(std::string_view value) { entry_set_text(*this, metrics_of(*this), value); }

bool GtkEntry::paste(std::string_view value) {
  return entry_paste(*this, metrics_of(*this), value);
}

void GtkEntry::ensure_cursor_visible() { entry_ensure_cursor_visible(*this, metrics_of(*this)); }

int GtkEntry::char_x(int n) const { return entry_char_x(*this, metrics_of(*this), n); }

void GtkEntry::draw() {
  if (!visible) return;
  const SStyle style = resolved_style();
  const TextMetrics& metrics = style_metrics(style);

  // field
  draw_text_field(*this, style, bg, insensitive_bg, focus_border);

  // selection
  const int left = entry_text_left(*this, metrics) - scroll;
  const bool selected = cursor != anchor;
  if (selected && (has_focus || !hide_selection)) {
    const int from = left + entry_char_x(*this, metrics, std::min(cursor, anchor));
    const int to = left + entry_char_x(*this, metrics, std::max(cursor, anchor));
    XSetForeground(display, gc, widget_pixel(*this, selection_bg));
    xf::fill_rect(display, window, gc, from, y0 + 4, to - from, height() - 8);
  }

  // text, byte by byte so that only bytes inside the field are drawn
  const int baseline = style.font != nullptr
                           ? widget_baseline(y0, height(), style.font->ascent, style.font->descent)
                           : 0;
  if (!text.empty() && style.font != nullptr) {
    XSetForeground(display, gc, sensitive ? style.fg_pixel : widget_pixel(*this, insensitive_fg));
    const bool masked = password && !reveal;
    int byte_left = left;
    for (std::size_t n = 0; n < text.size(); ++n) {
      const int byte_right = left + entry_char_x(*this, metrics, static_cast<int>(n) + 1);
      if (byte_right > x0 + 3 && byte_left < x1 - 3)
        draw_text(*this, style, byte_left, baseline,
                  masked ? std::string_view("*") : std::string_view(&text[n], 1));
      byte_left = byte_right;
    }
  }

  // placeholder
  if (text.empty() && !selected && style.font != nullptr && !placeholder.empty()) {
    XSetForeground(display, gc, widget_pixel(*this, placeholder_fg));
    draw_text(*this, style, x0 + entry_inset(), baseline, placeholder);
  }

  // cursor
  if (has_focus && sensitive) {
    const int c = left + entry_char_x(*this, metrics, cursor);
    XSetForeground(display, gc, widget_pixel(*this, cursor_fg));
    XDrawLine(display, window, gc, c, y0 + 5, c, y1 - 5);
  }
  XFlush(display);
}
