// The push button's input rules; they change state only, the window redraws afterwards.
#include "toolkit/widgets.hpp"

bool GtkButton::on_button_press(int x, int y, int button) {
  if (!visible || !contains(x, y)) return false;
  if (!sensitive || button != 1) return false;
  // Focus is never taken away again: every button once pressed keeps its focus mark.
  has_focus = true;
  pressed = true;
  return true;
}

bool GtkButton::on_button_release(int x, int y, int button) {
  if (!pressed || button != 1) return false;
  pressed = false;
  if (!visible || !contains(x, y)) return true;
  activate();
  return true;
}

bool GtkButton::on_key(KeySym keysym, const char*) {
  if (!has_focus || !sensitive) return false;
  if (keysym != kKeyReturn && keysym != kKeySpace) return false;
  activate();
  return true;
}

void GtkButton::activate() {
  if (response_id != 0) {
    response_pending = true;
    response = response_id;
  }
  if (clicked) clicked();
}
