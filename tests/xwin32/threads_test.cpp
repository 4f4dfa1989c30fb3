// A second thread that holds the display lock changes the main thread's window while the main
// thread waits for events in XNextEvent or polls XPending. Every case must end (a watchdog fails
// the run on a deadlock) and must change the Win32 window itself, not only the layer's record.

#include "tests/xwin32/layer_fixture.hpp"
#include "tests/xwin32/watchdog.hpp"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace {

// How the main thread waits while the other thread works.
enum class MainLoop { next_event, pending };

struct ThreadCase {
  const char* name;
  // Whether the window is shown before the other thread acts. Only where the case needs it:
  // hiding a shown window, also when the test ends, takes Wine 2 s without a window manager.
  bool mapped;
  std::function<void(Display*, Window)> change;
  // Whether the Win32 window shows the change; other is a second window, created after the
  // first and so above it.
  std::function<bool(HWND window, HWND other)> took_effect;
};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

RECT frame_of(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT client_of(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// Whether window comes before other in the z-order, top first.
bool above(HWND window, HWND other) {
  for (HWND at = GetTopWindow(nullptr); at; at = GetWindow(at, GW_HWNDNEXT)) {
    if (at == window) return true;
    if (at == other) return false;
  }
  return false;
}

// Read without a message: GetWindowTextW would ask the window's thread.
std::wstring title_of(HWND window) {
  wchar_t title[64] = {};
  InternalGetWindowText(window, title, 64);
  return title;
}

const ThreadCase kCases[] = {
    {"Move", false, [](Display* d, Window w) { XMoveWindow(d, w, 300, 200); },
     [](HWND window, HWND) { return frame_of(window).left == 300 && frame_of(window).top == 200; }},
    {"Resize", false, [](Display* d, Window w) { XResizeWindow(d, w, 260, 190); },
     [](HWND window, HWND) {
       return client_of(window).right == 260 && client_of(window).bottom == 190;
     }},
    {"Map", false, [](Display* d, Window w) { XMapWindow(d, w); },
     [](HWND window, HWND) { return IsWindowVisible(window) != FALSE; }},
    {"Unmap", true, [](Display* d, Window w) { XUnmapWindow(d, w); },
     [](HWND window, HWND) { return IsWindowVisible(window) == FALSE; }},
    {"Raise", false, [](Display* d, Window w) { XRaiseWindow(d, w); },
     [](HWND window, HWND other) { return above(window, other); }},
    {"StoreName", false, [](Display* d, Window w) { XStoreName(d, w, "r\xc3\xa9sum\xc3\xa9"); },
     [](HWND window, HWND) { return title_of(window) == L"r\u00e9sum\u00e9"; }},
    {"Destroy", true, [](Display* d, Window w) { XDestroyWindow(d, w); },
     [](HWND window, HWND) { return IsWindow(window) == FALSE; }},
};

class Threads : public LayerTest,
                public ::testing::WithParamInterface<std::tuple<ThreadCase, MainLoop>> {};

// Reads events until the close request of window 0 that WM_QUIT becomes.
void wait_for_quit(Display* display, MainLoop loop) {
  for (;;) {
    if (loop == MainLoop::pending && XPending(display) == 0) {
      Sleep(1);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.window == 0) return;
  }
}

}  // namespace

TEST_P(Threads, SecondThreadHoldingTheLockChangesTheWindow) {
  const auto& [c, loop] = GetParam();
  const Window w = XCreateSimpleWindow(display, 1, 40, 30, 200, 150, 0, 0, 0x336699);
  const Window other = XCreateSimpleWindow(display, 1, 60, 50, 200, 150, 0, 0, 0x996633);
  ASSERT_NE(w, 0u);
  HWND window = hwnd_of(w);
  HWND other_window = hwnd_of(other);
  if (c.mapped) XMapWindow(display, w);
  XSync(display, True);
  ASSERT_FALSE(c.took_effect(window, other_window)) << "already so before the change";

  const DWORD main_thread = GetCurrentThreadId();
  const Watchdog watchdog(std::string(c.name) + " from a second thread", std::chrono::seconds(30));
  std::thread second([&] {
    XLockDisplay(display);
    // Wake the main thread and give it time to block on the lock this thread holds: the
    // moment at which a change that waits for the window's thread can never finish.
    PostMessageW(window, WM_NULL, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c.change(display, w);
    XUnlockDisplay(display);
    PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
  });
  // The change is asked for before WM_QUIT is posted, so the window's thread has carried it out
  // by the time it reads the quit.
  wait_for_quit(display, loop);
  second.join();
  EXPECT_TRUE(c.took_effect(window, other_window));

  XWindowAttributes attributes{};
  XGetWindowAttributes(display, w, &attributes);
  EXPECT_EQ(attributes.map_state == IsViewable, IsWindowVisible(window) != FALSE)
      << "the layer reports the window as the screen shows it";
  if (IsWindow(window)) {
    EXPECT_EQ(attributes.width, static_cast<int>(client_of(window).right))
        << "the buffer keeps the client area's size";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryChange, Threads,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(MainLoop::next_event,
                                                              MainLoop::pending)),
                         [](const auto& info) {
                           const bool waits = std::get<1>(info.param) == MainLoop::next_event;
                           return std::string(std::get<0>(info.param).name) +
                                  (waits ? "WhileInNextEvent" : "WhilePolling");
                         });
