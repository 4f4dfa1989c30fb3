#include "app/main_window.hpp"

#include "app/window_clipboard.hpp"
#include "app/window_layout.hpp"
#include "toolkit/retained.hpp"

#include <cstddef>
#include <variant>
#include <vector>

namespace {

// Each chain offers an event to the widgets in the window's order and stops at the first that
// takes it. The overloads say what each class of widget does with the event; the one on the
// head stands for the classes that take none.

bool takes_key(WidgetHead&, KeySym, const char*) { return false; }
// Of the entries only the one the keys go to is offered them.
bool takes_key(GtkEntry& entry, KeySym keysym, const char* text) {
  return &entry == g_focused_entry && entry.on_key(keysym, text);
}
bool takes_key(GtkButton& button, KeySym keysym, const char*) { return button.on_key(keysym); }
bool takes_key(GtkCheckButton& check, KeySym keysym, const char*) {
  return check_button_key(check, keysym);
}
bool takes_key(GtkTextView& view, KeySym keysym, const char* text) {
  return view.on_key(keysym, text);
}

bool takes_press(WidgetHead&, int, int, int) { return false; }
bool takes_press(GtkEntry& entry, int x, int y, int button) {
  return entry.on_button_press(x, y, button) != 0;
}
bool takes_press(GtkButton& button, int x, int y, int pointer_button) {
  return button.on_button_press(x, y, pointer_button);
}
bool takes_press(GtkCheckButton& check, int x, int y, int button) {
  return check_button_press(check, x, y, button);
}
bool takes_press(GtkTextView& view, int x, int y, int button) {
  return view.on_button_press(x, y, button);
}

bool takes_release(WidgetHead&, int, int, int) { return false; }
bool takes_release(GtkButton& button, int x, int y, int pointer_button) {
  return button.on_button_release(x, y, pointer_button);
}
bool takes_release(GtkCheckButton& check, int x, int y, int button) {
  return check_button_release(check, x, y, button);
}

// A primary release that no button took ends an entry's drag selection.
bool ends_selection(WidgetHead&) { return false; }
bool ends_selection(GtkEntry& entry) {
  if (!entry.selecting) return false;
  entry.selecting = false;
  return true;
}

bool takes_motion(WidgetHead&, int, int) { return false; }
bool takes_motion(GtkEntry& entry, int x, int y) {
  return entry.selecting && entry.on_motion(x, y);
}
bool takes_motion(GtkTextView& view, int x, int y) {
  return view.selecting && view.on_motion(x, y);
}

// The first widget in the window's order that `takes`; null when none does.
template <typename Takes>
WidgetHead* first_taker(Takes takes) {
  for (const WindowWidget& widget : kWindowWidgets) {
    WidgetHead* taker =
        std::visit([&](auto* global) -> WidgetHead* { return takes(**global) ? *global : nullptr; },
                   widget.global);
    if (taker != nullptr) return taker;
  }
  return nullptr;
}

void move_focus_by_tab(bool backwards) {
  std::vector<WidgetHead*> stops;
  for (const WindowWidget& widget : kWindowWidgets)
    if (is_tab_stop(widget.global)) stops.push_back(&widget_head(widget.global));
  int current = -1;
  for (std::size_t i = 0; i < stops.size(); ++i)
    if (stops[i]->has_focus) current = static_cast<int>(i);
  const int next = next_tab_stop(current, static_cast<int>(stops.size()), backwards);
  set_focus(*stops[static_cast<std::size_t>(next)]);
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
  if (first_taker([&](auto& widget) { return takes_release(widget, x, y, button); }) != nullptr) {
    draw_all();
    return;
  }
  if (button == 1 && first_taker([](auto& widget) { return ends_selection(widget); }) != nullptr)
    draw_all();
}

void on_motion(const XMotionEvent& event) {
  if (first_taker([&](auto& widget) { return takes_motion(widget, event.x, event.y); }) != nullptr)
    draw_all();
}

}  // namespace

void set_focus(WidgetHead& widget) {
  for (const WindowWidget& row : kWindowWidgets) {
    if (!holds_focus(row.global)) continue;
    WidgetHead& head = widget_head(row.global);
    head.has_focus = &head == &widget;
  }
  for (GtkEntry* entry : window_entries())
    if (entry == &widget) g_focused_entry = entry;
}

bool window_key_press(KeySym keysym, const char* text, unsigned state) {
  // Only the focused widget has has_focus set, so only it takes the key.
  if (first_taker([&](auto& widget) { return takes_key(widget, keysym, text); }) != nullptr)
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
  WidgetHead* taker = first_taker([&](auto& widget) { return takes_press(widget, x, y, button); });
  // A primary press inside an entry's band focuses that entry even where its rounded corner
  // leaves the press to nobody.
  const int band = focus_band(x, y);
  if (band >= 0 && button == 1) taker = window_entries()[static_cast<std::size_t>(band)];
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
