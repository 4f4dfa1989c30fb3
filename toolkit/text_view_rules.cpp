#include "toolkit/text_view_rules.hpp"

#include "toolkit/text_view_line_rules.hpp"
#include "toolkit/widget_rules.hpp"

#include <algorithm>
#include <string_view>

namespace {

int length(const GtkTextView& view) { return static_cast<int>(view.text.size()); }

std::string_view line_text(const GtkTextView& view, DisplayLine line) {
  return std::string_view(view.text).substr(std::size_t(line.start), std::size_t(line.length));
}

// Start of the logical line holding `position`: just after the newline before it, or 0.
int logical_start(std::string_view text, int position) {
  if (position <= 0) return 0;
  const std::size_t newline = text.rfind('\n', std::size_t(position - 1));
  return newline == std::string_view::npos ? 0 : static_cast<int>(newline + 1);
}

// End of the logical line from `position` on: the next newline, or the end of the text.
int logical_end(std::string_view text, int position) {
  const std::size_t newline = text.find('\n', std::size_t(position));
  return newline == std::string_view::npos ? static_cast<int>(text.size())
                                           : static_cast<int>(newline);
}

// Up and Down keep the column on the neighbouring logical line, or its end if shorter.
void move_vertically(GtkTextView& view, const TextMetrics& metrics, bool down) {
  const std::string_view text = view.text;
  const int start = logical_start(text, view.cursor);
  const int column = view.cursor - start;
  int target;
  if (down) {
    const int end = logical_end(text, view.cursor);
    if (end == length(view)) return;
    target = end + 1;
  } else {
    if (start == 0) return;
    target = logical_start(text, start - 1);
  }
  view.cursor = std::min(logical_end(text, target), target + column);
  text_view_ensure_cursor_visible(view, metrics);
}

// Inserts a newline or tab unless the view is full; true when it went in.
bool insert_control(GtkTextView& view, char byte) {
  if (view.max_length > 0 && length(view) >= view.max_length) return false;
  view.text.insert(std::size_t(view.cursor), 1, byte);
  ++view.cursor;
  return true;
}

void edited(GtkTextView& view, const TextMetrics& metrics, bool scroll) {
  if (scroll) text_view_ensure_cursor_visible(view, metrics);
  if (view.changed) view.changed();
}

// The caret nearest x on the display line `row`, clamped to the lines there are.
int caret_at(const GtkTextView& view, const TextMetrics& metrics, int x, int row) {
  const std::vector<DisplayLine>& lines = text_view_lines(view, metrics);
  const int last = static_cast<int>(lines.size()) - 1;
  const DisplayLine line = lines[std::size_t(std::clamp(row, 0, last))];
  const int line_x = text_view_line_x(view, metrics, line);
  return line.start + nearest_caret(line_text(view, line), metrics, x - line_x);
}

}  // namespace

int text_view_line_height(const TextMetrics& metrics) {
  return metrics.has_font ? metrics.height() + 4 : 16;
}

int text_view_ascent(const TextMetrics& metrics) { return metrics.has_font ? metrics.ascent : 11; }

int text_view_wrap_width(const GtkTextView& view) {
  const int width = view.width() - 2 * view.pad_px() - 4;
  return view.wrap && width > 10 ? width : 0;
}

int text_view_visible_rows(const GtkTextView& view, const TextMetrics& metrics) {
  return std::max(1, (view.height() - 2 * view.pad_px()) / text_view_line_height(metrics));
}

int text_view_line_x(const GtkTextView& view, const TextMetrics& metrics, DisplayLine line) {
  const int inset = view.pad_px();
  int x = view.x0 + inset;
  if (view.alignment != 0) {
    const int free_width = view.x1 - (view.x0 + 2 * inset + metrics.width(line_text(view, line)));
    if (free_width >= 1) x += view.alignment == 1 ? free_width >> 1 : free_width;
  }
  return x;
}

const std::vector<DisplayLine>& text_view_lines(const GtkTextView& view,
                                                const TextMetrics& metrics) {
  DisplayLineCache& cache = view.line_cache;
  const int wrap_width = text_view_wrap_width(view);
  if (!cache.valid || cache.wrap_width != wrap_width || cache.measure_key != metrics.key ||
      cache.text != view.text) {
    text_view_break_lines(view.text, wrap_width, metrics, cache.lines);
    cache.text = view.text;
    cache.wrap_width = wrap_width;
    cache.measure_key = metrics.key;
    cache.valid = true;
  }
  return cache.lines;
}

void text_view_ensure_cursor_visible(GtkTextView& view, const TextMetrics& metrics) {
  const int row = text_view_caret_line(text_view_lines(view, metrics), view.cursor);
  const int rows = text_view_visible_rows(view, metrics);
  if (row < view.top_row) view.top_row = row;
  if (row >= view.top_row + rows) view.top_row = row - rows + 1;
}

bool text_view_press(GtkTextView& view, const TextMetrics& metrics, int x, int y, int button) {
  if (!view.visible || !view.contains(x, y)) return false;
  if (!view.sensitive || button != 1) return false;
  view.has_focus = true;
  const int row = (y - view.y0 - view.pad_px()) / text_view_line_height(metrics) + view.top_row;
  view.cursor = view.anchor = caret_at(view, metrics, x, row);
  view.selecting = true;
  return true;
}

bool text_view_motion(GtkTextView& view, const TextMetrics& metrics, int x, int y) {
  if (!view.selecting) return false;
  const int offset = y - view.y0 - view.pad_px();
  const int height = text_view_line_height(metrics);
  // Rounded down, so that a point just above the first row lies on the row before it.
  const int rows_down = offset >= 0 ? offset / height : -((height - 1 - offset) / height);
  const int rows = text_view_visible_rows(view, metrics);
  view.cursor = caret_at(view, metrics, x, view.top_row + std::clamp(rows_down, -1, rows));
  text_view_ensure_cursor_visible(view, metrics);
  return true;
}

bool text_view_scroll(GtkTextView& view, const TextMetrics& metrics, int x, int y, int button) {
  if (!view.visible || !view.sensitive || !view.contains(x, y)) return false;
  if (button == kWheelUpButton) {
    view.top_row = std::max(0, view.top_row - kWheelLines);
    return true;
  }
  if (button != kWheelDownButton) return false;
  const int rows = text_view_visible_rows(view, metrics);
  const int count = static_cast<int>(text_view_lines(view, metrics).size());
  view.top_row = std::min(view.top_row + kWheelLines, std::max(0, count - rows));
  return true;
}

bool text_view_key(GtkTextView& view, const TextMetrics& metrics, KeySym keysym, const char* text) {
  if (!view.has_focus || !view.sensitive) return false;
  // The window may replace `text` directly; a cursor outside it would make edits fail.
  view.cursor = std::clamp(view.cursor, 0, length(view));
  const int rows = text_view_visible_rows(view, metrics);
  switch (keysym) {
    case kKeyLeft:
      if (view.cursor > 0) --view.cursor;
      text_view_ensure_cursor_visible(view, metrics);
      return true;
    case kKeyRight:
      if (view.cursor < length(view)) ++view.cursor;
      text_view_ensure_cursor_visible(view, metrics);
      return true;
    case kKeyHome:
      view.cursor = logical_start(view.text, view.cursor);
      text_view_ensure_cursor_visible(view, metrics);
      return true;
    case kKeyEnd:
      view.cursor = logical_end(view.text, view.cursor);
      text_view_ensure_cursor_visible(view, metrics);
      return true;
    case kKeyUp:
    case kKeyDown:
      move_vertically(view, metrics, keysym == kKeyDown);
      return true;
    case kKeyPageUp:
      view.top_row = std::max(0, view.top_row - rows);
      return true;
    case kKeyPageDown: {
      const int count = static_cast<int>(text_view_lines(view, metrics).size());
      view.top_row = std::min(view.top_row + rows, std::max(0, count - rows));
      return true;
    }
    default:
      break;
  }
  if (!view.editable) return false;
  switch (keysym) {
    case kKeyReturn:
    case kKeyKpEnter:
      if (!view.accepts_return) return false;
      if (insert_control(view, '\n')) edited(view, metrics, true);
      return true;
    case kKeyTab:
      if (!view.accepts_tab) return false;
      if (insert_control(view, '\t')) edited(view, metrics, true);
      return true;
    case kKeyBackSpace:
      if (view.cursor > 0) {
        view.text.erase(std::size_t(--view.cursor), 1);
        edited(view, metrics, true);
      }
      return true;
    case kKeyDelete:
      if (view.cursor < length(view)) {
        view.text.erase(std::size_t(view.cursor), 1);
        edited(view, metrics, false);
      }
      return true;
    default:
      break;
  }
  if (text == nullptr || !typed_byte(static_cast<unsigned char>(text[0]))) return false;
  view.cursor = insert_typed(view.text, view.cursor, text, view.max_length);
  edited(view, metrics, true);
  return true;
}

bool text_view_selection_key(GtkTextView& view, const TextMetrics& metrics, KeySym keysym,
                             const char* text) {
  const int before = view.cursor;
  const bool taken = text_view_key(view, metrics, keysym, text);
  if (view.cursor != before) view.anchor = view.cursor;
  return taken;
}
