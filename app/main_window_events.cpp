#include "app/main_window.hpp"

#include "app/window_clipboard.hpp"
#include "app/window_layout.hpp"
#include "toolkit/retained.hpp"

#include <array>
#include <cstddef>

namespace {

// In the order of the focus bands and of the offers of pointer events.
std::array<GtkEntry*, 4> entries() {
  return {g_file_entry, g_bytes_entry, g_offset_entry, g_width_entry};
}

// The widgets Tab walks through, in layout order.
std::array<WidgetHead*, 8> tab_stops() {
  return {g_file_entry,  g_bytes_entry,     g_offset_entry, g_width_entry,
          g_dump_button, g_selftest_button, g_mock_button,  g_nocolor_check};
}

// Every widget that can hold the focus: the tab stops and the view.
std::array<WidgetHead*, 9> focusable() {
  return {g_file_entry,      g_bytes_entry, g_offset_entry,  g_width_entry, g_dump_button,
          g_selftest_button, g_mock_button, g_nocolor_check, g_view};
}

void move_focus_by_tab(bool backwards) {
  const std::array<WidgetHead*, 8> stops = tab_stops();
  int current = -1;
  for (std::size_t i = 0; i < stops.size(); ++i)
    if (stops[i]->has_focus) current = static_cast<int>(i);
  const int next = next_tab_stop(current, static_cast<int>(stops.size()), backwards);
  set_focus(*stops[static_cast<std::size_t>(next)]);
}

// The widget that takes a press, offered in the window's fixed order; null when none does.
WidgetHead* press_taker(int x, int y, int button) {
  if (g_dump_button->on_button_press(x, y, button)) return g_dump_button;
  if (g_selftest_button->on_button_press(x, y, button)) return g_selftest_button;
  if (g_mock_button->on_button_press(x, y, button)) return g_mock_button;
  if (check_button_press(*g_nocolor_check, x, y, button)) return g_nocolor_check;
  if (g_view->on_button_press(x, y, button)) return g_view;
  for (GtkEntry* entry : entries())
    if (entry->on_button_press(x, y, button) != 0) return entry;
  return nullptr;
}

void on_key_press(XKeyEvent& event) {
  char text[32] = {};
  KeySym keysym = 0;
  const int n = XLookupString(&event, text, 31, &keysym, nullptr);
  text[n > 0 ? n : 0] = '\0';
  if (clipboard_key(event, keysym)) {
    draw_all();
    return;
  }
  if (window_key_press(keysym, text, event.state)) draw_all();
}

void on_button_press(const XButtonEvent& event) {
  if (clipboard_press(event)) {
    draw_all();
    return;
  }
  if (window_button_press(event.x, event.y, static_cast<int>(event.button))) draw_all();
}

void on_button_release(const XButtonEvent& event) {
  clipboard_release(event);
  const int x = event.x, y = event.y, button = static_cast<int>(event.button);
  if (g_dump_button->on_button_release(x, y, button) ||
      g_selftest_button->on_button_release(x, y, button) ||
      g_mock_button->on_button_release(x, y, button) ||
      check_button_release(*g_nocolor_check, x, y, button)) {
    draw_all();
    return;
  }
  if (button != 1) return;
  for (GtkEntry* entry : entries()) {
    if (entry->selecting) {
      entry->selecting = false;
      draw_all();
      return;
    }
  }
}

void on_motion(const XMotionEvent& event) {
  for (GtkEntry* entry : entries()) {
    if (entry->selecting && entry->on_motion(event.x, event.y)) {
      draw_all();
      return;
    }
  }
  if (g_view->selecting && g_view->on_motion(event.x, event.y)) draw_all();
}

}  // namespace

void set_focus(WidgetHead& widget) {
  for (WidgetHead* w : focusable()) w->has_focus = w == &widget;
  for (GtkEntry* entry : entries())
    if (entry == &widget) g_focused_entry = entry;
}

bool window_key_press(KeySym keysym, const char* text, unsigned state) {
  // Only the focused widget has has_focus set, so only it takes the key.
  if (g_focused_entry->on_key(keysym, text) || g_dump_button->on_key(keysym) ||
      g_selftest_button->on_key(keysym) || g_mock_button->on_key(keysym) ||
      check_button_key(*g_nocolor_check, keysym) || g_view->on_key(keysym, text))
    return true;
  if (keysym == kKeyLeftTab || keysym == kKeyTab) {
    move_focus_by_tab(keysym == kKeyLeftTab || (state & ShiftMask) != 0);
    return true;
  }
  return false;
}

bool window_button_press(int x, int y, int button) {
  if (button == kWheelUpButton || button == kWheelDownButton)
    return g_view->on_scroll(x, y, button);
  WidgetHead* taker = press_taker(x, y, button);
  // A primary press inside an entry's band focuses that entry even where its rounded corner
  // leaves the press to nobody.
  const int band = focus_band(x, y);
  if (band >= 0 && button == 1) taker = entries()[static_cast<std::size_t>(band)];
  if (taker == nullptr) return false;
  set_focus(*taker);
  return true;
}

void run_event_loop() {
  for (;;) {
    XEvent event;
    XNextEvent(g_display, &event);
    switch (event.type) {
      case KeyPress:
        on_key_press(event.xkey);
        break;
      case ButtonPress:
        on_button_press(event.xbutton);
        break;
      case ButtonRelease:
        on_button_release(event.xbutton);
        break;
      case MotionNotify:
        on_motion(event.xmotion);
        break;
      case Expose:
        if (!xf::retained_present(g_display, g_window, event.xexpose.x, event.xexpose.y,
                                  event.xexpose.width, event.xexpose.height))
          draw_all();
        break;
      case SelectionRequest:
      case SelectionClear:
      case SelectionNotify:
        if (clipboard_event(event)) draw_all();
        break;
      case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == g_wm_delete_window) return;
        break;
      default:
        break;
    }
  }
}
