#include "toolkit/entry_rules.hpp"

#include "runtime/design.hpp"
#include "toolkit/rounded.hpp"
#include "toolkit/widget_rules.hpp"

#include <algorithm>
#include <string>

namespace {

bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

char convert_case(char c, int case_mode) {
  if (case_mode == 1 && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (case_mode == 2 && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

int length(const GtkEntry& entry) { return static_cast<int>(entry.text.size()); }

// The window may replace `text` directly; positions outside it would make edits fail.
void clamp_positions(GtkEntry& entry) {
  entry.cursor = std::clamp(entry.cursor, 0, length(entry));
  entry.anchor = std::clamp(entry.anchor, 0, length(entry));
}

bool has_selection(const GtkEntry& entry) { return entry.cursor != entry.anchor; }

void delete_selection(GtkEntry& entry) {
  const int start = std::min(entry.cursor, entry.anchor);
  const int end = std::max(entry.cursor, entry.anchor);
  entry.text.erase(std::size_t(start), std::size_t(end - start));
  entry.cursor = entry.anchor = start;
}

// The bytes of `value` the entry keeps, in its case: digits only when it asks for them.
std::string accepted(const GtkEntry& entry, std::string_view value) {
  std::string kept;
  kept.reserve(value.size());
  for (const char c : value) {
    if (entry.digits_only && !digit(static_cast<unsigned char>(c))) continue;
    kept.push_back(convert_case(c, entry.case_mode));
  }
  return kept;
}

// Every performed edit ends the same way.
void finish_edit(GtkEntry& entry, const TextMetrics& metrics) {
  entry.anchor = entry.cursor;
  entry_ensure_cursor_visible(entry, metrics);
  if (entry.changed) entry.changed();
}

void move_to(GtkEntry& entry, const TextMetrics& metrics, int position) {
  entry.cursor = entry.anchor = position;
  entry_ensure_cursor_visible(entry, metrics);
}

}  // namespace

int entry_inset() { return xf::rounded_design_active() ? xf::design_inset(0) : 8; }

int entry_view_width(const GtkEntry& entry) { return entry.width() - 2 * entry_inset(); }

int entry_text_left(const GtkEntry& entry, const TextMetrics& metrics) {
  const int inset = entry_inset();
  int left = entry.x0 + inset;
  if (entry.alignment > 0 && !entry.text.empty()) {
    const int free_width = entry.x1 - (entry.x0 + 2 * inset + metrics.width(entry.text));
    if (free_width > 0) left += entry.alignment == 1 ? free_width >> 1 : free_width;
  }
  return left;
}

int entry_char_x(const GtkEntry& entry, const TextMetrics& metrics, int n) {
  if (n <= 0) return 0;
  const std::string_view text = entry.text;
  return metrics.width(text.substr(0, std::min<std::size_t>(std::size_t(n), text.size())));
}

int entry_nearest_caret(const GtkEntry& entry, const TextMetrics& metrics, int x) {
  return nearest_caret(entry.text, metrics, x + entry.scroll - entry_text_left(entry, metrics));
}

void entry_ensure_cursor_visible(GtkEntry& entry, const TextMetrics& metrics) {
  const int cx = entry_char_x(entry, metrics, entry.cursor);
  const int view = entry_view_width(entry);
  if (cx - entry.scroll > view) entry.scroll = cx - view;
  if (cx < entry.scroll) entry.scroll = cx;
  if (entry.scroll < 0) entry.scroll = 0;
}

int entry_press(GtkEntry& entry, const TextMetrics& metrics, int x, int y, int button) {
  if (!entry.visible || !entry.contains(x, y)) return 0;
  if (!entry.sensitive || button != 1) return 0;
  entry.has_focus = true;
  clamp_positions(entry);
  entry.cursor = entry.anchor = entry_nearest_caret(entry, metrics, x);
  if (entry.select_on_click) {
    entry.anchor = 0;
    entry.cursor = length(entry);
  }
  entry.selecting = true;
  entry_ensure_cursor_visible(entry, metrics);
  return 1;
}

bool entry_motion(GtkEntry& entry, const TextMetrics& metrics, int x) {
  if (!entry.selecting) return false;
  clamp_positions(entry);
  entry.cursor = entry_nearest_caret(entry, metrics, x);
  entry_ensure_cursor_visible(entry, metrics);
  return true;
}

bool entry_key(GtkEntry& entry, const TextMetrics& metrics, KeySym keysym, const char* text) {
  if (!entry.has_focus || !entry.sensitive) return false;
  clamp_positions(entry);
  const int start = std::min(entry.cursor, entry.anchor);
  const int end = std::max(entry.cursor, entry.anchor);
  switch (keysym) {
    case kKeyReturn:
    case kKeyKpEnter:
      if (entry.activate) entry.activate();
      return true;
    case kKeyHome:
      move_to(entry, metrics, 0);
      return true;
    case kKeyEnd:
      move_to(entry, metrics, length(entry));
      return true;
    case kKeyLeft:
      move_to(entry, metrics, has_selection(entry) ? start : std::max(entry.cursor - 1, 0));
      return true;
    case kKeyRight:
      move_to(entry, metrics,
              has_selection(entry) ? end : std::min(entry.cursor + 1, length(entry)));
      return true;
    default:
      break;
  }
  if (!entry.editable) return false;
  if (keysym == kKeyBackSpace || keysym == kKeyDelete) {
    if (has_selection(entry)) {
      delete_selection(entry);
    } else if (keysym == kKeyBackSpace && entry.cursor >= 1) {
      entry.text.erase(std::size_t(--entry.cursor), 1);
    } else if (keysym == kKeyDelete && entry.cursor < length(entry)) {
      entry.text.erase(std::size_t(entry.cursor), 1);
    } else {
      return true;
    }
    finish_edit(entry, metrics);
    return true;
  }
  if (text == nullptr || !typed_byte(static_cast<unsigned char>(text[0]))) return false;
  if (has_selection(entry)) delete_selection(entry);
  // Case and digits first: neither changes whether a byte is printable.
  entry.cursor = insert_typed(entry.text, entry.cursor, accepted(entry, text), entry.max_length);
  finish_edit(entry, metrics);
  return true;
}

bool entry_paste(GtkEntry& entry, const TextMetrics& metrics, std::string_view value) {
  if (!entry.has_focus || !entry.sensitive || !entry.editable) return false;
  std::string kept = accepted(entry, value);
  // A paste with nothing the entry takes leaves it alone rather than delete the selection.
  std::erase_if(kept, [](char c) { return !typed_byte(static_cast<unsigned char>(c)); });
  if (kept.empty()) return true;
  clamp_positions(entry);
  if (has_selection(entry)) delete_selection(entry);
  entry.cursor = insert_typed(entry.text, entry.cursor, kept, entry.max_length);
  finish_edit(entry, metrics);
  return true;
}

void entry_set_text(GtkEntry& entry, const TextMetrics& metrics, std::string_view value) {
  std::string kept = accepted(entry, value);
  if (entry.max_length > 0 && kept.size() > std::size_t(entry.max_length))
    kept.resize(std::size_t(entry.max_length));
  entry.text = std::move(kept);
  entry.cursor = entry.anchor = length(entry);
  entry.scroll = 0;
  entry_ensure_cursor_visible(entry, metrics);
}
