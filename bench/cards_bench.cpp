// Times card drawing for the window's largest box, so the window can budget its frame time.
// Peers measured in the same run: the plain fill that replaces a card when the rounded look
// is off, and the bare read-back and put of the same area, which is the floor of a cache hit.
#include "toolkit/card.hpp"
#include "toolkit/rounded.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 200;
constexpr int kX0 = 20, kY0 = 250, kW = 720, kH = 270;
constexpr double kShadow = 0.5;  // the factor of the view's rounded fill
constexpr Srgb kSurface{0x16, 0x1b, 0x22};
constexpr Srgb kBorder{0x30, 0x36, 0x3d};

// Median wall time of one call in milliseconds; each call ends with a round trip so that
// the server's share of the work is counted.
double median_ms(Display* display, const std::function<void()>& body) {
  std::vector<double> times;
  times.reserve(kRuns);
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

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cards_bench: cannot open display\n");
    return 1;
  }
  const int screen = WFXDefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, WFXRootWindow(display, screen), 0, 0, 760, 560, 0, 0, 0x0d1117);
  XMapWindow(display, window);
  XWindowAttributes attributes{};
  do XSync(display, False);
  while (XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsViewable);
  GC gc = WFXDefaultGC(display, screen);

  const Srgb top = xf::light(kSurface);
  const Srgb bottom = xf::dark(kSurface);
  const int radius = xf::radius_for(kW, kH, 13);
  auto draw = [&] {
    if (!xf::draw_card(display, window, gc, kX0, kY0, kX0 + kW, kY0 + kH, radius, top, bottom,
                       kBorder, kShadow, nullptr)) {
      std::fprintf(stderr, "cards_bench: draw_card failed\n");
      std::exit(1);
    }
  };
  const xf::Design& design = xf::design_ref();
  const xf::CardSpec card_spec{kW,
                               kH,
                               radius,
                               design.border_width,
                               design.shadow_offset,
                               design.shadow_blur,
                               kShadow * design.shadow_strength,
                               top,
                               bottom,
                               kBorder,
                               design.backdrop};
  const int margin = xf::card_margin(card_spec);

  const double render = median_ms(display, [&] {
    int w = 0, h = 0;
    const auto pixels = xf::render_card_rgba(card_spec, w, h);
    if (pixels.empty()) std::exit(1);
  });
  const double miss = median_ms(display, [&] {
    xf::card_cache().clear();
    draw();
  });
  draw();
  const double hit = median_ms(display, draw);
  const double plain = median_ms(display, [&] {
    XSetForeground(display, gc, 0x161b22);
    XFillRectangle(display, window, gc, kX0, kY0, kW, kH);
  });
  const int iw = kW + 2 * margin, ih = kH + 2 * margin;
  // The covered area clipped to the window, as draw_card reads and writes it.
  const int sx = std::max(kX0 - margin, 0), sy = std::max(kY0 - margin, 0);
  const int cw = std::min(attributes.width, kX0 - margin + iw) - sx;
  const int ch = std::min(attributes.height, kY0 - margin + ih) - sy;
  const double floor = median_ms(display, [&] {
    XImage* image =
        XGetImage(display, window, sx, sy, unsigned(cw), unsigned(ch), AllPlanes, ZPixmap);
    XPutImage(display, window, gc, image, 0, 0, sx, sy, unsigned(cw), unsigned(ch));
    XDestroyImage(image);
  });

  std::printf(
      "card %dx%d, radius %d, shadow %.2f x %.2f, image %dx%d, %dx%d on the window; "
      "median of %d runs\n",
      kW, kH, radius, kShadow, design.shadow_strength, iw, ih, cw, ch, kRuns);
  std::printf("%-28s %8.3f ms\n", "render_card_rgba", render);
  std::printf("%-28s %8.3f ms  %5.2fx hit\n", "draw_card, cache miss", miss, miss / hit);
  std::printf("%-28s %8.3f ms  %5.2fx read-back+put, %5.2fx plain fill\n", "draw_card, cache hit",
              hit, hit / floor, hit / plain);
  std::printf("%-28s %8.3f ms\n", "peer: read-back+put", floor);
  std::printf("%-28s %8.3f ms\n", "peer: plain fill", plain);

  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
