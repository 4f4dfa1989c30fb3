#include "xwin32/internal.hpp"

namespace {

struct KeyEntry {
  WPARAM virtual_key;
  KeySym plain;
  KeySym shifted;
};

// Keys whose keysym depends on nothing but Shift; independent of the keyboard layout.
constexpr KeyEntry kKeys[] = {
    {VK_BACK, XK_BackSpace, XK_BackSpace},
    {VK_TAB, XK_Tab, XK_ISO_Left_Tab},
    {VK_SHIFT, XK_Shift_L, XK_Shift_L},
    {VK_CONTROL, XK_Control_L, XK_Control_L},
    {VK_MENU, XK_Alt_L, XK_Alt_L},
    {VK_CAPITAL, XK_Caps_Lock, XK_Caps_Lock},
    {VK_ESCAPE, XK_Escape, XK_Escape},
    {VK_SPACE, XK_space, XK_space},
    {VK_PRIOR, XK_Page_Up, XK_Page_Up},
    {VK_NEXT, XK_Page_Down, XK_Page_Down},
    {VK_END, XK_End, XK_End},
    {VK_HOME, XK_Home, XK_Home},
    {VK_LEFT, XK_Left, XK_Left},
    {VK_UP, XK_Up, XK_Up},
    {VK_RIGHT, XK_Right, XK_Right},
    {VK_DOWN, XK_Down, XK_Down},
    {VK_INSERT, XK_Insert, XK_Insert},
    {VK_DELETE, XK_Delete, XK_Delete},
    {VK_MULTIPLY, XK_KP_Multiply, XK_KP_Multiply},
    {VK_ADD, XK_KP_Add, XK_KP_Add},
    {VK_SUBTRACT, XK_KP_Subtract, XK_KP_Subtract},
    {VK_DECIMAL, XK_KP_Decimal, XK_KP_Decimal},
    {VK_DIVIDE, XK_KP_Divide, XK_KP_Divide},
    {VK_OEM_1, XK_semicolon, XK_colon},
    {VK_OEM_PLUS, XK_equal, XK_plus},
    {VK_OEM_COMMA, XK_comma, XK_less},
    {VK_OEM_MINUS, XK_minus, XK_underscore},
    {VK_OEM_PERIOD, XK_period, XK_greater},
    {VK_OEM_2, XK_slash, XK_question},
    {VK_OEM_3, XK_grave, XK_asciitilde},
    {VK_OEM_4, XK_bracketleft, XK_braceleft},
    {VK_OEM_5, XK_backslash, XK_bar},
    {VK_OEM_6, XK_bracketright, XK_braceright},
    {VK_OEM_7, XK_apostrophe, XK_quotedbl},
};

bool key_down(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

bool key_toggled(int virtual_key) { return (GetKeyState(virtual_key) & 1) != 0; }

}  // namespace

KeySym keysym_for(WPARAM virtual_key, LPARAM lparam) {
  const bool shift = key_down(VK_SHIFT);
  if (virtual_key == VK_RETURN) {
    const bool extended = (lparam & (1 << 24)) != 0;  // the keypad's Enter
    return extended ? XK_KP_Enter : XK_Return;
  }
  if (virtual_key >= '0' && virtual_key <= '9') return virtual_key;
  if (virtual_key >= 'A' && virtual_key <= 'Z') {
    const bool capital = shift != key_toggled(VK_CAPITAL);
    return capital ? virtual_key : virtual_key + 0x20;
  }
  if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
    return XK_KP_0 + (virtual_key - VK_NUMPAD0);
  }
  if (virtual_key >= VK_F1 && virtual_key <= VK_F24) return XK_F1 + (virtual_key - VK_F1);
  for (const KeyEntry& key : kKeys) {
    if (key.virtual_key == virtual_key) return shift ? key.shifted : key.plain;
  }
  return NoSymbol;
}
