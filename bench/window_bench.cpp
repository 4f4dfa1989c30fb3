// Times the main window: start-up to the first complete frame, the full redraw with the view
// holding a 4096-byte dump at width 16 and a 65536-byte dump at width 64 (and the dump action
// with its first frame), and an expose answered from the retained scene. Peer measured in the
// same run: drawing the same visible rows with bare Xlib calls (clear, one XDrawString per
// row), the floor of any redraw.
#include "app/binary_stdio.hpp"
#include "app/console.hpp"
#include "app/main_window.hpp"
#include "app/window.hpp"
#include "app/window_actions.hpp"
#include "toolkit/retained.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 60;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Median wall time of one call; each call ends with a round trip so that the server's share
// of the work is counted.
double median_ms(const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const Clock::time_point start = Clock::now();
    body();
    XSync(g_display, False);
    times.push_back(ms_since(start));
  }
  std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
  return times[kRuns / 2];
}

void wait_viewable() {
  XWindowAttributes attributes{};
  do XSync(g_display, False);
  while (XGetWindowAttributes(g_display, g_window, &attributes) &&
         attributes.map_state != IsViewable);
}

// What the view shows of its text, drawn with nothing but Xlib.
void bare_rows() {
  XFontStruct* font = XLoadQueryFont(g_display, "-misc-fixed-medium-r-normal--13-*");
  XClearWindow(g_display, g_window);
  if (font != nullptr) XSetFont(g_display, g_gc, font->fid);
  const std::string& text = g_view->text;
  std::size_t start = 0;
  for (int row = 0; row < g_view->visible_rows() && start < text.size(); ++row) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    XDrawString(g_display, g_window, g_gc, 26, 260 + row * 17, text.data() + start,
                static_cast<int>(end - start));
    start = end + 1;
  }
  XFlush(g_display);
  if (font != nullptr) XFreeFont(g_display, font);
}

void show_dump(const std::string& path, const char* bytes, const char* width) {
  const Result r = logic_run({"--no-color", "-n", bytes, "--width", width, path});
  show_result(r, "bench");
}

}  // namespace

int main() {
  // The window's actions echo every result; the report alone goes to the terminal.
  std::FILE* report = fdopen(dup(fileno(stdout)), "w");
  if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  // As the program's entry point does: without it every row is a write of its own under Wine.
  use_binary_stdio();
  // The reopened stream may come back unbuffered, and Wine's C runtime then writes it a byte at
  // a time; the echo to /dev/null is not what this measures.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

  const Clock::time_point launch = Clock::now();
  if (!open_main_window()) return 1;
  SStyle_Manager styles;
  build_main_window(styles);
  show_mock("mock data (launch)");
  wait_viewable();
  draw_all();
  XSync(g_display, False);
  const double first_frame = ms_since(launch);

  char path[] = "/tmp/byteowl-window-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  std::vector<unsigned char> bytes(65536);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(i * 37 + i / 256);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
  close(fd);

  std::fprintf(report, "window start-up to the first complete frame: %.1f ms\n", first_frame);
  std::fprintf(report, "\n%-28s %12s %12s %8s %16s\n", "full redraw (median)", "draw_all ms",
               "bare Xlib ms", "ratio", "new text + draw");
  const struct {
    const char* name;
    const char* bytes;
    const char* width;
  } kDumps[] = {{"4096-byte dump, width 16", "4096", "16"},
                {"65536-byte dump, width 64", "65536", "64"}};
  for (const auto& dump : kDumps) {
    // The whole action as the user sees it: the dump, its display text and the first frame.
    const double action = median_ms([&] {
      show_dump(path, dump.bytes, dump.width);
      draw_all();
    });
    const double full = median_ms(draw_all);
    const double bare = median_ms(bare_rows);
    std::fprintf(report, "%-28s %12.2f %12.2f %8.1f %13.2f ms\n", dump.name, full, bare,
                 full / bare, action);
  }

  // The first presentation request switches the capture on; the next redraw fills the scene.
  xf::retained_present(g_display, g_window, 0, 0, 760, 560);
  draw_all();
  const double expose =
      median_ms([] { xf::retained_present(g_display, g_window, 0, 0, 760, 560); });
  const double redraw = median_ms(draw_all);
  std::fprintf(report,
               "\nexpose of the whole window from the retained scene: %.2f ms "
               "(full redraw %.2f ms, ratio %.1f)\n",
               expose, redraw, redraw / expose);
  unlink(path);
  std::fclose(report);
  return 0;
}
