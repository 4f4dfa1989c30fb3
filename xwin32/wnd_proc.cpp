#include <algorithm>
#include <cstdlib>
#include <string>

#include "xwin32/internal.hpp"

namespace {

// The position of the signed 16-bit coordinates packed into a message's lParam.
POINT point_of(LPARAM lparam) {
  return {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

// An input event of the given type with the fields every input event shares.
XEvent input_event(int type, Window id) {
  XEvent event = blank_event(type);
  event.xkey.window = id;
  event.xkey.root = 1;
  event.xkey.same_screen = True;
  event.xkey.time = GetTickCount();
  return event;
}

// Keep the buffer the size of the client area; a minimised window reports 0 and keeps it.
void on_size(DrawableImpl& drawable, Window id, LPARAM lparam) {
  const int width = LOWORD(lparam);
  const int height = HIWORD(lparam);
  if (width == 0 || height == 0) return;
  if (width == drawable.width && height == drawable.height) return;
  resize_dib(drawable, width, height);
  if (!(drawable.event_mask & StructureNotifyMask)) return;
  XEvent event = blank_event(ConfigureNotify);
  event.xconfigure.event = id;
  event.xconfigure.window = id;
  event.xconfigure.width = width;
  event.xconfigure.height = height;
  enqueue(event);
}

// The buffer copy is the whole repaint: the class has no background brush.
void on_paint(HWND window, const DrawableImpl* drawable, Window id) {
  RECT invalid{};
  {
    PaintDc paint(window);
    invalid = paint.invalid_rect();
    if (drawable && drawable->hdc) {
      BitBlt(paint.get(), 0, 0, drawable->width, drawable->height, drawable->hdc.get(), 0, 0,
             SRCCOPY);
    }
  }
  if (!drawable || !(drawable->event_mask & ExposureMask)) return;
  XEvent event = blank_event(Expose);
  event.xexpose.window = id;
  event.xexpose.x = invalid.left;
  event.xexpose.y = invalid.top;
  event.xexpose.width = std::max(0L, invalid.right - invalid.left);
  event.xexpose.height = std::max(0L, invalid.bottom - invalid.top);
  enqueue(event);
}

// The close box only asks; the application decides whether the window goes.
void on_close(const DrawableImpl* drawable, Window id) {
  const Atom protocol = drawable && drawable->wm_protocol
                            ? drawable->wm_protocol
                            : XInternAtom(nullptr, "WM_DELETE_WINDOW", False);
  XEvent event = blank_event(ClientMessage);
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(nullptr, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(protocol);
  event.xclient.data.l[1] = static_cast<long>(GetTickCount());
  enqueue(event);
}

// The UTF-8 text a key press types in the thread's layout; empty for dead keys and failures.
std::string typed_text(WPARAM virtual_key, LPARAM lparam) {
  BYTE keyboard[256];
  if (!GetKeyboardState(keyboard)) return {};
  wchar_t units[7];
  const UINT scan_code = (lparam >> 16) & 0xff;
  const int count = ToUnicodeEx(static_cast<UINT>(virtual_key), scan_code, keyboard, units, 7, 0,
                                GetKeyboardLayout(0));
  if (count <= 0) return {};
  char utf8[32];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, units, count, utf8, 31, nullptr, nullptr);
  if (bytes <= 0) return {};
  return std::string(utf8, static_cast<std::size_t>(bytes));
}

// Records the key event `serial` and drops the records of the oldest beyond kKeptKeyEvents.
void forget_old_keys(std::uint32_t serial) {
  g_key_serials.push_back(serial);
  while (g_key_serials.size() > kKeptKeyEvents) {
    g_key_records.erase(g_key_serials.front());
    g_key_serials.pop_front();
  }
}

// False for keys outside the key table, which go on to default processing.
bool on_key(HWND window, int type, Window id, WPARAM virtual_key, LPARAM lparam) {
  const KeySym keysym = keysym_for(virtual_key, lparam);
  if (keysym == NoSymbol) return false;
  XEvent event = input_event(type, id);
  POINT pointer{};
  GetCursorPos(&pointer);
  ScreenToClient(window, &pointer);
  event.xkey.x = pointer.x;
  event.xkey.y = pointer.y;
  event.xkey.state = state_mask();
  event.xkey.keycode = static_cast<unsigned int>(virtual_key);
  const std::uint32_t serial = enqueue(event);
  g_key_records[serial] = {keysym, type == KeyPress ? typed_text(virtual_key, lparam) : ""};
  forget_old_keys(serial);
  return true;
}

void on_motion(HWND window, Window id, LPARAM lparam) {
  const POINT client = point_of(lparam);
  POINT screen = client;
  ClientToScreen(window, &screen);
  XEvent event = input_event(MotionNotify, id);
  event.xmotion.x = client.x;
  event.xmotion.y = client.y;
  event.xmotion.x_root = screen.x;
  event.xmotion.y_root = screen.y;
  event.xmotion.state = state_mask();
  enqueue(event);
}

// The pointer stays captured until the last of the three buttons is up, so that a drag that
// leaves the window keeps reporting to it.
void on_button(HWND window, Window id, bool down, unsigned int button, WPARAM wparam,
               LPARAM lparam) {
  if (down) {
    SetCapture(window);
  } else if (!(wparam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON))) {
    ReleaseCapture();
  }
  const POINT client = point_of(lparam);
  POINT screen = client;
  ClientToScreen(window, &screen);
  XEvent event = input_event(down ? ButtonPress : ButtonRelease, id);
  event.xbutton.x = client.x;
  event.xbutton.y = client.y;
  event.xbutton.x_root = screen.x;
  event.xbutton.y_root = screen.y;
  event.xbutton.state = state_mask();
  event.xbutton.button = button;
  enqueue(event);
}

// X has no wheel events: each notch is a press and release of button 4 (up) or 5 (down).
void on_wheel(HWND window, Window id, WPARAM wparam, LPARAM lparam) {
  const int delta = static_cast<short>(HIWORD(wparam));
  POINT client = point_of(lparam);
  ScreenToClient(window, &client);
  const unsigned int button = delta > 0 ? Button4 : Button5;
  const int magnitude = std::abs(delta);
  const int steps = magnitude > 239 ? magnitude / WHEEL_DELTA : 1;
  for (int step = 0; step < steps; ++step) {
    for (int type : {ButtonPress, ButtonRelease}) {
      XEvent event = input_event(type, id);
      event.xbutton.x = client.x;
      event.xbutton.y = client.y;
      event.xbutton.state = state_mask();
      event.xbutton.button = button;
      enqueue(event);
    }
  }
}

}  // namespace

std::uint32_t state_mask() {
  constexpr struct {
    int virtual_key;
    bool toggle;
    std::uint32_t bit;
  } kModifiers[] = {
      {VK_SHIFT, false, ShiftMask},     {VK_CAPITAL, true, LockMask},
      {VK_CONTROL, false, ControlMask}, {VK_MENU, false, Mod1Mask},
      {VK_LBUTTON, false, Button1Mask}, {VK_MBUTTON, false, Button2Mask},
      {VK_RBUTTON, false, Button3Mask},
  };
  std::uint32_t state = 0;
  for (const auto& modifier : kModifiers) {
    const SHORT key = GetKeyState(modifier.virtual_key);
    if (modifier.toggle ? (key & 1) : (key & 0x8000)) state |= modifier.bit;
  }
  return state;
}

// Runs in the window's thread inside an operation that holds g_mu (message pumping, or a
// Win32 call made by a window operation), so it takes no lock of its own.
LRESULT CALLBACK wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto id = static_cast<Window>(GetWindowLongPtrW(window, GWLP_USERDATA));
  DrawableImpl* drawable = find_drawable(id);
  switch (message) {
    case WM_DESTROY:
      return 0;
    case WM_SIZE:
      if (drawable) on_size(*drawable, id, lparam);
      return 0;
    case WM_PAINT:
      on_paint(window, drawable, id);
      return 0;
    case WM_CLOSE:
      on_close(drawable, id);
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (on_key(window, KeyPress, id, wparam, lparam)) return 0;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (on_key(window, KeyRelease, id, wparam, lparam)) return 0;
      break;
    case WM_MOUSEMOVE:
      on_motion(window, id, lparam);
      return 0;
    // The class asks for double clicks, which turn a quick second press into a DBLCLK message;
    // X has no such thing and every press must arrive as a press.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      on_button(window, id, true, Button1, wparam, lparam);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      on_button(window, id, true, Button2, wparam, lparam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      on_button(window, id, true, Button3, wparam, lparam);
      return 0;
    case WM_LBUTTONUP:
      on_button(window, id, false, Button1, wparam, lparam);
      return 0;
    case WM_MBUTTONUP:
      on_button(window, id, false, Button2, wparam, lparam);
      return 0;
    case WM_RBUTTONUP:
      on_button(window, id, false, Button3, wparam, lparam);
      return 0;
    case WM_MOUSEWHEEL:
      on_wheel(window, id, wparam, lparam);
      return 0;
    case WM_DESTROYCLIPBOARD:
      clipboard_taken(id);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}
