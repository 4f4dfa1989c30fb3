#include "runtime/common_thread.hpp"

#include "runtime/common_thread_loop.hpp"
#include "runtime/options.hpp"
#include "runtime/screenshot.hpp"

#include <thread>

namespace {

struct DisplayLock {
  explicit DisplayLock(Display* d) : display(d) { XLockDisplay(display); }
  ~DisplayLock() { XUnlockDisplay(display); }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;
  Display* display;
};

}  // namespace

void wf_start_common(Display* display, Window window, const std::string& app,
                     const std::vector<std::string>& log_columns) {
  wf_start_common_services(app, log_columns);
  std::thread(wf_common_thread, display, window).detach();
}

void wf_common_thread(Display* display, Window window) {
  wf_run_common_loop([display, window](std::string& error_out) {
    const DisplayLock lock(display);
    return wf_screenshot_window(display, window, 0, 0, g_opts.screenshot, error_out);
  });
}
