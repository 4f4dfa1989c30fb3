#include "toolkit/draw.hpp"

#include "toolkit/caches.hpp"
#include "toolkit/card.hpp"
#include "toolkit/fit_text.hpp"
#include "toolkit/rounded.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace xf {

namespace {

// Arc angles are in 1/64 degree.
constexpr int kQuarterTurn = 90 * 64;

// Shadow factors of the two card kinds: fills cast half the shadow of push buttons.
constexpr double kFillShadow = 0.5;
constexpr double kControlShadow = 1.0;

// The four corner squares of a rounded box, each 2f wide, with the start angle of its arc.
struct Corner {
  int x, y, angle;
};
std::array<Corner, 4> corners(int x0, int y0, int x1, int y1, int f) {
  return {{{x0, y0, kQuarterTurn},
           {x1 - 2 * f, y0, 0},
           {x1 - 2 * f, y1 - 2 * f, 3 * kQuarterTurn},
           {x0, y1 - 2 * f, 2 * kQuarterTurn}}};
}

bool same_box(const RoundedFillMarker& m, int x0, int y0, int x1, int y1) {
  return m.x0 == x0 && m.y0 == y0 && m.x1 == x1 && m.y1 == y1;
}

}  // namespace

void fill_rect(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  XFillRectangle(display, drawable, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

RoundedFillMarker& rounded_fill_rect() {
  static RoundedFillMarker marker;
  return marker;
}

bool& shell_rounded_flag() {
  static bool flag = false;
  return flag;
}

int font_height(const SStyle& style) {
  return style.font != nullptr ? style.font->ascent + style.font->descent : 0;
}

void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const SStyle& style, int x0,
                       int y0, int x1, int y1) {
  const int w = x1 - x0;
  const int h = y1 - y0;
  RoundedFillMarker& marker = rounded_fill_rect();
  if (rounded_design_active() && style.valid &&
      draw_card(display, drawable, gc, x0, y0, x1, y1, radius_for(w, h, font_height(style)),
                light(style.bg), dark(style.bg), style.border, kFillShadow, nullptr)) {
    marker = {1, x0, y0, x1, y1};
    return;
  }
  marker = {0, x0, y0, x1, y1};

  XSetForeground(display, gc, style.bg_pixel);
  const int f = style.radius;
  if (f <= 0 || 2 * f >= std::min(w, h)) {
    fill_rect(display, drawable, gc, x0, y0, w, h);
    return;
  }
  fill_rect(display, drawable, gc, x0 + f, y0, w - 2 * f, h);
  fill_rect(display, drawable, gc, x0, y0 + f, w, h - 2 * f);
  const auto size = static_cast<unsigned>(2 * f);
  for (const Corner& c : corners(x0, y0, x1, y1, f))
    XFillArc(display, drawable, gc, c.x, c.y, size, size, c.angle, kQuarterTurn);
}

void draw_rounded_outline(Display* display, Drawable drawable, GC gc, const SStyle& style, int x0,
                          int y0, int x1, int y1) {
  RoundedFillMarker& marker = rounded_fill_rect();
  const bool framed_by_card = marker.drawn == 1 && same_box(marker, x0, y0, x1, y1);
  marker.drawn = 0;
  if (framed_by_card && style.line_width <= 1) return;

  XSetForeground(display, gc, style.border_pixel);
  XGCValues values{};
  values.line_width = static_cast<int>(style.line_width);
  XChangeGC(display, gc, GCLineWidth, &values);

  const int w = x1 - x0;
  const int h = y1 - y0;
  const int f = style.radius;
  if (f <= 0) {
    if (w >= 0 && h >= 0)
      XDrawRectangle(display, drawable, gc, x0, y0, static_cast<unsigned>(w),
                     static_cast<unsigned>(h));
    return;
  }
  XDrawLine(display, drawable, gc, x0 + f, y0, x1 - f, y0);
  XDrawLine(display, drawable, gc, x1, y0 + f, x1, y1 - f);
  XDrawLine(display, drawable, gc, x0, y0 + f, x0, y1 - f);
  XDrawLine(display, drawable, gc, x0 + f, y1, x1 - f, y1);
  const auto size = static_cast<unsigned>(2 * f);
  for (const Corner& c : corners(x0, y0, x1, y1, f))
    XDrawArc(display, drawable, gc, c.x, c.y, size, size, c.angle, kQuarterTurn);
}

void draw_polished_control(Display* display, Drawable drawable, GC gc, const SStyle& style, int x0,
                           int y0, int x1, int y1) {
  if (rounded_design_active() && style.valid &&
      draw_card(display, drawable, gc, x0, y0, x1, y1,
                polished_radius(x1 - x0, y1 - y0, font_height(style)), light(style.bg),
                dark(style.bg), style.border, kControlShadow, nullptr))
    return;
  fill_rounded_rect(display, drawable, gc, style, x0, y0, x1, y1);
  draw_rounded_outline(display, drawable, gc, style, x0, y0, x1, y1);
}

void draw_shell(Display* display, Drawable drawable, GC gc, const SStyle& style, Srgb fill,
                bool polished, double shadow_factor, int x0, int y0, int x1, int y1,
                bool substitute_white) {
  bool& shell_drawn = shell_rounded_flag();
  shell_drawn = false;
  const int w = x1 - x0;
  const int h = y1 - y0;
  if (substitute_white && !design_ref().enabled) {
    fill_rect(display, drawable, gc, x0, y0, w, h);
    return;
  }
  const bool rounded = rounded_design_active() && polished;
  if (substitute_white && rounded && style.valid && fill == Srgb{255, 255, 255}) fill = style.bg;
  if (rounded) {
    auto darker = [](int c) { return static_cast<int>(std::lround(c - 0.22 * c)); };
    const Srgb edge =
        style.valid ? style.border : Srgb{darker(fill.r), darker(fill.g), darker(fill.b)};
    if (draw_card(display, drawable, gc, x0, y0, x1, y1, radius_for(w, h, font_height(style)),
                  light(fill), dark(fill), edge, shadow_factor, nullptr)) {
      shell_drawn = true;
      return;
    }
  }
  fill_rect(display, drawable, gc, x0, y0, w, h);
}

std::string fit_text(const SStyle& style, std::string_view text, int max) {
  return fit_text_by(text, max,
                     [&style](std::string_view s) { return text_width_cached(style.font, s); });
}

}  // namespace xf
