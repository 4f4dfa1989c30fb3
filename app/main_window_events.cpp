#include "app/main_window.hpp"

#include "app/window_clipboard.hpp"
#include "app/window_layout.hpp"
#include "toolkit/retained.hpp"

#include <algorithm>
#include <cstddef>
#include <array>

namespace {

// In the order of the focus bands and of the offers of pointer events.
std::array<GtkEntry*, 4> entries() {
  return {g_file_entry, g_bytes_entry, g_offset_entry, g_width_entry};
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
  if (g_focused_entry->on_key(keysym, text) || g_dump_button->on_key(keysym) ||
      g_selftest_button->on_key(keysym) || g_mock_button->on_key(keysym) ||
      check_button_key(*g_nocolor_check, keysym) || g_view->on_key(keysym, text))
    draw_all();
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

bool window_button_press(int x, int y, int button) {
  // Focus moves on a press inside an entry's band, whoever takes the press.
  const std::array<GtkEntry*, 4> list = entries();
  const int band = focus_band(x, y);
  if (band >= 0) g_focused_entry = list[static_cast<std::size_t>(band)];
  const auto entry_takes = [&](GtkEntry* entry) {
    return entry->on_button_press(x, y, button) != 0;
  };
  bool redraw = g_dump_button->on_button_press(x, y, button) ||
                g_selftest_button->on_button_press(x, y, button) ||
                g_mock_button->on_button_press(x, y, button) ||
                check_button_press(*g_nocolor_check, x, y, button) ||
                g_view->on_button_press(x, y, button) ||
                std::any_of(list.begin(), list.end(), entry_takes);
  // Keys go to the focused entry alone, so no other entry may show an outline or a caret:
  // not the one that had the focus, nor one that took a press on its edge outside the bands.
  for (GtkEntry* entry : list) {
    if (entry != g_focused_entry && entry->has_focus) {
      entry->has_focus = false;
      redraw = true;
    }
  }
  return redraw;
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
