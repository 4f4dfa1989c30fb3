#include <algorithm>
#include <cmath>
#include <numbers>

#include "xwin32/internal.hpp"

namespace {

// A full turn in X's 1/64 degree units.
constexpr int kFullTurn = 360 * 64;

// X's protocol carries arc sizes in 16 bits, so no client can have a larger box drawn; GDI's
// work grows with the box, and a larger one would overflow its coordinates.
constexpr unsigned kMaxArcSize = 0xffff;

// Which GDI call fills a partial arc.
enum class ArcShape { outline, pie, chord };

// An arc, pie slice or chord in the box of width + 1 by height + 1, or the whole ellipse for a
// full turn; nothing when the box, widened by the pen, misses the buffer. GDI runs
// counter-clockwise from the first point, so a clockwise arc swaps them.
void draw_arc(const Applied& applied, ArcShape shape, int x, int y, unsigned width, unsigned height,
              int angle1, int angle2) {
  width = std::min(width, kMaxArcSize);
  height = std::min(height, kMaxArcSize);
  const long long margin = applied.pen_width + 2;
  if (static_cast<long long>(x) + width + 1 < -margin ||
      static_cast<long long>(y) + height + 1 < -margin || x > applied.drawable->width + margin ||
      y > applied.drawable->height + margin) {
    return;
  }
  // From here x and y lie within a 16-bit size and a pen of the buffer: the sums fit an int.
  HDC hdc = applied.hdc;
  const int right = x + static_cast<int>(width) + 1;
  const int bottom = y + static_cast<int>(height) + 1;
  if (std::abs(static_cast<long long>(angle2)) >= kFullTurn) {
    Ellipse(hdc, x, y, right, bottom);
    return;
  }
  POINT start{}, end{};
  arc_points(x, y, width, height, angle1, angle2, start, end);
  if (angle2 < 0) std::swap(start, end);
  switch (shape) {
    case ArcShape::outline:
      Arc(hdc, x, y, right, bottom, start.x, start.y, end.x, end.y);
      break;
    case ArcShape::pie:
      Pie(hdc, x, y, right, bottom, start.x, start.y, end.x, end.y);
      break;
    case ArcShape::chord:
      Chord(hdc, x, y, right, bottom, start.x, start.y, end.x, end.y);
      break;
  }
}

}  // namespace

void arc_points(int x, int y, unsigned width, unsigned height, int angle1, int angle2, POINT& start,
                POINT& end) {
  const double rx = width * 0.5;
  const double ry = height * 0.5;
  const double cx = x + rx;
  const double cy = y + ry;
  const double a1 = angle1 / 64.0 * std::numbers::pi / 180.0;
  const double a2 = (static_cast<double>(angle1) + angle2) / 64.0 * std::numbers::pi / 180.0;
  // lround rounds halves away from zero.
  start = {std::lround(cx + rx * std::cos(a1)), std::lround(cy - ry * std::sin(a1))};
  end = {std::lround(cx + rx * std::cos(a2)), std::lround(cy - ry * std::sin(a2))};
  // GDI reads equal points as a full ellipse, which only an empty sweep may mean.
  if (start.x == end.x && start.y == end.y && angle2 != 0) end.x = start.x + 1;
}

extern "C" {

int XDrawArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
  return draw_with_gc(d, gc, true, [&](const Applied& applied) {
    draw_arc(applied, ArcShape::outline, x, y, width, height, angle1, angle2);
  });
}

int XFillArc(Display*, Drawable d, GC gc, int x, int y, unsigned int width, unsigned int height,
             int angle1, int angle2) {
  std::lock_guard lock(g_mu);
  const GC used = gc_or_default(gc);
  const ArcShape shape = used && used->arc_mode == ArcChord ? ArcShape::chord : ArcShape::pie;
  return draw_with_gc(d, used, false, [&](const Applied& applied) {
    draw_arc(applied, shape, x, y, width, height, angle1, angle2);
  });
}

}  // extern "C"
