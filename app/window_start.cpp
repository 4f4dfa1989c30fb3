#include "app/main_window.hpp"
#include "app/window.hpp"
#include "app/window_desktop.hpp"
#include "runtime/common_thread.hpp"
#include "runtime/options.hpp"
#include "runtime/theme.hpp"

#include <cstdio>

Display* g_display = nullptr;
Window g_window = 0;
GC g_gc = nullptr;
SStyle_Manager* g_styles = nullptr;
Atom g_wm_delete_window = 0;

namespace {

constexpr long kInputMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ExposureMask | StructureNotifyMask;
static_assert(kInputMask == 0x2804d);

constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 560;
constexpr int kDefaultPosition = 20;

// A request the server refuses, such as reading back a window that lies partly off the
// screen, only fails for its caller (a null image, a fallback drawing); the system library's
// default handler would end the process instead.
int keep_running_on_x_error(Display*, XErrorEvent*) { return 0; }

bool common_services_wanted() { return !g_opts.screenshot.empty() || !g_opts.logging.empty(); }

// The theme's window background, or white without a theme or when it cannot be allocated.
unsigned long background_pixel(int screen) {
  if (g_theme != nullptr) {
    const WfRgb bg = g_theme->colours[kBg];
    XColor request{};
    request.red = static_cast<unsigned short>(bg.r * 257);
    request.green = static_cast<unsigned short>(bg.g * 257);
    request.blue = static_cast<unsigned short>(bg.b * 257);
    request.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(g_display, WFXDefaultColormap(g_display, screen), &request) != 0)
      return request.pixel;
  }
  return WFXWhitePixel(g_display, screen);
}

struct Geometry {
  int x, y;
  unsigned width, height;
};

Geometry window_geometry(int screen) {
  if (g_opts.fullscreen)
    return {0, 0, static_cast<unsigned>(WFXDisplayWidth(g_display, screen) - 2),
            static_cast<unsigned>(WFXDisplayHeight(g_display, screen) - 2)};
  return {kDefaultPosition, kDefaultPosition,
          static_cast<unsigned>(g_opts.width != 0 ? g_opts.width : kDefaultWidth),
          static_cast<unsigned>(g_opts.height != 0 ? g_opts.height : kDefaultHeight)};
}

}  // namespace

bool open_main_window() {
  XSetErrorHandler(keep_running_on_x_error);
  g_display = XOpenDisplay(nullptr);
  if (g_display == nullptr) {
    std::fputs("byteowl: cannot open display\n", stderr);
    return false;
  }
  const int screen = WFXDefaultScreen(g_display);
  const Geometry g = window_geometry(screen);
  g_window =
      XCreateSimpleWindow(g_display, WFXRootWindow(g_display, screen), g.x, g.y, g.width, g.height,
                          1, WFXBlackPixel(g_display, screen), background_pixel(screen));
  if (common_services_wanted()) wf_start_common(g_display, g_window);
  XStoreName(g_display, g_window, "byteowl - morrowkit");
  join_desktop(g_display, g_window);
  XSelectInput(g_display, g_window, kInputMask);
  g_wm_delete_window = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(g_display, g_window, &g_wm_delete_window, 1);
  XMapWindow(g_display, g_window);
  g_gc = WFXDefaultGC(g_display, screen);
  return true;
}

int window_run() { return open_main_window() ? gui_main() : 1; }

void close_window_display() {
  if (common_services_wanted()) {
    // Closing would free the lock the background thread takes for its capture; holding it
    // instead lets a capture in progress finish first and keeps any later one from starting.
    XLockDisplay(g_display);
    XFlush(g_display);
    return;
  }
  XCloseDisplay(g_display);
}
