// Times the text view on the window's dumps: building the display lines and a full draw, for
// a 4096-byte dump of 16-byte rows and a 65536-byte dump of 64-byte rows in the window's view.
// Peer measured in the same run: the plain line breaker that measures every growing prefix
// through the text-width cache and rebuilds on every call.
#include "toolkit/caches.hpp"
#include "toolkit/text_view_line_rules.hpp"
#include "toolkit/text_view_rules.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 25;

// Median wall time of one call in milliseconds.
double median_ms(Display* display, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    XSync(display, False);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
  return times[kRuns / 2];
}

// A dump shaped like the window's: offset, hex bytes, character column, summary line.
std::string make_dump(int bytes, int width) {
  std::string out;
  char cell[16];
  for (int row = 0; row < bytes; row += width) {
    std::snprintf(cell, sizeof cell, "%08x: ", row);
    out += cell;
    std::string chars;
    for (int i = 0; i < width; ++i) {
      const int b = (row + i) * 37 & 0xFF;
      std::snprintf(cell, sizeof cell, "%02x ", b);
      out += cell;
      chars.push_back(b >= 32 && b < 127 ? static_cast<char>(b) : '.');
    }
    out += " " + chars + "\n";
  }
  out += "1234 strings of 4 or more printable bytes, longest 7 at 0x00000400\n";
  return out;
}

// The breaker as first written: every prefix measured anew through the width cache.
void prefix_lines(std::string_view text, int tw, XFontStruct* font, std::vector<DisplayLine>& out) {
  out.clear();
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t nl = text.find('\n', begin);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t p = begin;
    if (xf::text_width_cached(font, text.substr(p, end - p)) <= tw) {
      out.push_back({std::int32_t(p), std::int32_t(end - p)});
    } else {
      while (p < end) {
        if (xf::text_width_cached(font, text.substr(p, end - p)) <= tw) {
          out.push_back({std::int32_t(p), std::int32_t(end - p)});
          break;
        }
        std::size_t longest = 0, with_space = 0;
        for (std::size_t n = 1; p + n <= end; ++n) {
          if (xf::text_width_cached(font, text.substr(p, n)) > tw) break;
          longest = n;
          if (text[p + n - 1] == ' ') with_space = n;
        }
        const std::size_t piece = with_space ? with_space : std::max<std::size_t>(longest, 1);
        out.push_back({std::int32_t(p), std::int32_t(piece)});
        p += piece;
      }
    }
    if (nl == std::string_view::npos) break;
    begin = nl + 1;
  }
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "widgets_bench: cannot open display\n");
    return 1;
  }
  const int screen = WFXDefaultScreen(display);
  const Window window = XCreateSimpleWindow(display, WFXRootWindow(display, screen), 20, 20, 760,
                                            560, 0, 0, 0xFFFFFF);
  XMapWindow(display, window);
  XWindowAttributes attributes{};
  do XSync(display, False);
  while (XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsViewable);

  SStyle_Manager styles;
  styles.display = display;
  styles.window = window;
  styles.screen = screen;
  styles.gc = WFXDefaultGC(display, screen);
  styles.add_style_ex("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20}, 6, 1,
                      "-misc-fixed-medium-r-normal--13-*");
  if (styles.items.empty()) return 1;
  XFontStruct* font = styles.items[0].font;

  std::printf("%-22s %12s %12s %12s %10s %10s\n", "text view", "prefix ms", "build ms", "cached ms",
              "draw ms", "speed-up");
  for (const auto& [bytes, width] : {std::pair{4096, 16}, std::pair{65536, 64}}) {
    GtkTextView view;
    view.display = display;
    view.screen = screen;
    view.window = window;
    view.gc = styles.gc;
    view.styles = &styles;
    view.x0 = 20;
    view.y0 = 242;
    view.x1 = 740;
    view.y1 = 512;
    const std::string dump = make_dump(bytes, width);
    view.set_text(dump);
    const TextMetrics& metrics = style_metrics(styles.items[0]);
    const int tw = text_view_wrap_width(view);

    std::vector<DisplayLine> reference, lines;
    prefix_lines(dump, tw, font, reference);
    text_view_break_lines(dump, tw, metrics, lines);
    if (lines != reference) {
      std::fprintf(stderr, "widgets_bench: display lines differ from the prefix breaker\n");
      return 1;
    }
    const double prefix = median_ms(display, [&] { prefix_lines(dump, tw, font, reference); });
    const double build =
        median_ms(display, [&] { text_view_break_lines(dump, tw, metrics, lines); });
    const double cached = median_ms(display, [&] { view.build_lines(lines); });
    const double draw = median_ms(display, [&] { view.draw(); });
    char name[40];
    std::snprintf(name, sizeof name, "%d bytes, width %d", bytes, width);
    std::printf("%-22s %12.3f %12.3f %12.3f %10.3f %9.1fx\n", name, prefix, build, cached, draw,
                prefix / build);
  }
  XCloseDisplay(display);
  return 0;
}
