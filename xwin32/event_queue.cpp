#include <algorithm>
#include <cstring>

#include "xwin32/internal.hpp"

namespace {

// The input mask an event kind answers to in XCheckMaskEvent; 0 for kinds no mask selects.
long mask_of(int type) {
  switch (type) {
    case KeyPress:
      return KeyPressMask;
    case KeyRelease:
      return KeyReleaseMask;
    case ButtonPress:
      return ButtonPressMask;
    case ButtonRelease:
      return ButtonReleaseMask;
    case MotionNotify:
      return PointerMotionMask;
    case Expose:
      return ExposureMask;
    case ConfigureNotify:
      return StructureNotifyMask;
    default:
      return 0;
  }
}

// WM_QUIT has no window; it reaches the application as the close request of window 0.
XEvent quit_event() {
  XEvent event = blank_event(ClientMessage);
  event.xclient.message_type = XInternAtom(nullptr, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(nullptr, "WM_DELETE_WINDOW", False));
  return event;
}

// Moves the oldest queued event that matches into out; false when none does.
template <class Match>
bool take_first(XEvent* out, Match matches) {
  std::lock_guard lock(g_mu);
  pump_messages();
  if (!g_open_display) return false;
  auto& queue = g_open_display->queue;
  const auto hit = std::find_if(queue.begin(), queue.end(), matches);
  if (hit == queue.end()) return false;
  if (out) *out = *hit;
  queue.erase(hit);
  return true;
}

// Blocks until an event is queued and copies the oldest; removes it when asked. Peeking in the
// same locked step as the wait keeps another thread from taking the event in between.
void wait_for_event(XEvent* out, bool remove) {
  for (;;) {
    {
      std::lock_guard lock(g_mu);
      pump_messages();
      if (g_open_display && !g_open_display->queue.empty()) {
        if (out) *out = g_open_display->queue.front();
        if (remove) g_open_display->queue.pop_front();
        return;
      }
    }
    WaitMessage();
  }
}

}  // namespace

XEvent blank_event(int type) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  return event;
}

unsigned long enqueue(XEvent event) {
  event.xany.serial = ++g_serial;
  event.xany.send_event = False;
  event.xany.display = g_open_display.get();
  if (g_open_display) g_open_display->queue.push_back(event);
  return event.xany.serial;
}

void pump_messages() {
  run_window_changes();
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      enqueue(quit_event());
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

extern "C" {

int XSync(Display* display, Bool discard) {
  {
    std::lock_guard lock(g_mu);
    pump_messages();
    if (discard && g_open_display) g_open_display->queue.clear();
  }
  XFlush(display);
  return 0;
}

int XPending(Display*) {
  std::lock_guard lock(g_mu);
  pump_messages();
  return g_open_display ? static_cast<int>(g_open_display->queue.size()) : 0;
}

int XNextEvent(Display*, XEvent* event_return) {
  wait_for_event(event_return, true);
  return 0;
}

int XPeekEvent(Display*, XEvent* event_return) {
  wait_for_event(event_return, false);
  return 0;
}

Bool XCheckTypedEvent(Display*, int event_type, XEvent* event_return) {
  return take_first(event_return, [event_type](const XEvent& e) { return e.type == event_type; });
}

Bool XCheckMaskEvent(Display*, long event_mask, XEvent* event_return) {
  return take_first(event_return,
                    [event_mask](const XEvent& e) { return (mask_of(e.type) & event_mask) != 0; });
}

}  // extern "C"
