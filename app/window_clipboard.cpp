#include "app/window_clipboard.hpp"

#include "app/main_window.hpp"
#include "app/window_layout.hpp"
#include "toolkit/entry_rules.hpp"
#include "toolkit/selection.hpp"
#include "toolkit/selection_text.hpp"
#include "toolkit/widget_metrics.hpp"

#include <optional>
#include <string>

namespace {

Selections g_selections;

constexpr KeySym kKeyInsert = 0xFF63;

bool takes_press(const WidgetHead& w, const XButtonEvent& event) {
  return w.visible && w.sensitive && w.contains(event.x, event.y);
}

// The selection of the focused widget, which a drag's press gave the focus.
std::string selected_text() {
  if (g_view->has_focus) return text_view_selected_text(*g_view);
  if (g_focused_entry->has_focus) return entry_selected_text(*g_focused_entry);
  return {};
}

void paste_into(GtkEntry* entry, SelectionName name, Time time) {
  if (const std::optional<std::string> text = selection_paste(g_selections, name, time))
    entry->paste(*text);
}

// The middle button gives the entry the keys, as a primary press would, and puts the caret
// where the text is to go in.
bool middle_click_paste(const XButtonEvent& event) {
  for (GtkEntry* entry : window_entries()) {
    if (!takes_press(*entry, event) || !entry->editable) continue;
    set_focus(*entry);
    const TextMetrics& metrics = style_metrics(entry->resolved_style());
    entry->cursor = entry->anchor = entry_nearest_caret(*entry, metrics, event.x);
    paste_into(entry, SelectionName::primary, event.time);
    return true;
  }
  return false;
}

}  // namespace

void clipboard_bind() { selections_bind(g_selections, g_display, g_window); }

bool clipboard_key(const XKeyEvent& event, KeySym keysym) {
  const bool control = (event.state & ControlMask) != 0;
  const bool shift = (event.state & ShiftMask) != 0;
  if (control && (keysym == 'c' || keysym == 'C')) {
    selection_offer(g_selections, SelectionName::clipboard, selected_text(), event.time);
    return true;
  }
  if ((control && (keysym == 'v' || keysym == 'V')) || (shift && keysym == kKeyInsert)) {
    if (g_focused_entry->has_focus)
      paste_into(g_focused_entry, SelectionName::clipboard, event.time);
    return true;
  }
  return false;
}

bool clipboard_press(const XButtonEvent& event) {
  return event.button == 2 && middle_click_paste(event);
}

void clipboard_release(const XButtonEvent& event) {
  if (event.button != 1) return;
  g_view->selecting = false;
  selection_offer(g_selections, SelectionName::primary, selected_text(), event.time);
}

bool clipboard_event(const XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      selection_answer(g_selections, event.xselectionrequest);
      return false;
    case SelectionClear:
      selection_lost(g_selections, event.xselectionclear);
      return false;
    case SelectionNotify:
      selection_drop_answer(g_selections, event.xselection);
      return false;
    default:
      return false;
  }
}
