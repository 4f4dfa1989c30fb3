#include <vector>

#include "xwin32/internal.hpp"

namespace {

// Absolute GDI points of an X point list; with CoordModePrevious each point is relative to the
// one before it.
std::vector<POINT> absolute_points(const XPoint* points, int n, int mode) {
  std::vector<POINT> result;
  result.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    POINT point{points[i].x, points[i].y};
    if (mode == CoordModePrevious && i > 0) {
      point.x += result.back().x;
      point.y += result.back().y;
    }
    result.push_back(point);
  }
  return result;
}

}  // namespace

extern "C" {

int XDrawPoint(Display*, Drawable d, GC gc, int x, int y) {
  return draw_with_gc(d, gc, false, [&](const Applied& applied) {
    SetPixelV(applied.hdc, x, y, applied.foreground);
  });
}

// Locks and applies the GC per point, so other threads may draw in between.
int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
  if (!points || npoints <= 0) return 1;
  for (const POINT& point : absolute_points(points, npoints, mode)) {
    XDrawPoint(display, d, gc, point.x, point.y);
  }
  return 1;
}

// LineTo leaves out the end point, which X draws.
int XDrawLine(Display*, Drawable d, GC gc, int x1, int y1, int x2, int y2) {
  return draw_with_gc(d, gc, false, [&](const Applied& applied) {
    MoveToEx(applied.hdc, x1, y1, nullptr);
    LineTo(applied.hdc, x2, y2);
    SetPixelV(applied.hdc, x2, y2, applied.foreground);
  });
}

int XDrawLines(Display*, Drawable d, GC gc, XPoint* points, int npoints, int mode) {
  if (!points || npoints < 2) return 0;
  const std::vector<POINT> path = absolute_points(points, npoints, mode);
  return draw_with_gc(d, gc, false, [&](const Applied& applied) {
    Polyline(applied.hdc, path.data(), npoints);
    SetPixelV(applied.hdc, path.back().x, path.back().y, applied.foreground);
  });
}

// The outline covers columns x..x+width and rows y..y+height; GDI's right and bottom edges
// are exclusive, hence the + 1.
int XDrawRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
  return draw_with_gc(d, gc, true, [&](const Applied& applied) {
    const int margin = applied.pen_width + 2;
    const auto edge = [margin](long long position, int limit) {
      return edge_near(position, limit, margin);
    };
    const DrawableImpl& drawable = *applied.drawable;
    Rectangle(applied.hdc, edge(x, drawable.width), edge(y, drawable.height),
              edge(static_cast<long long>(x) + width, drawable.width) + 1,
              edge(static_cast<long long>(y) + height, drawable.height) + 1);
  });
}

int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int nrectangles) {
  for (int i = 0; rectangles && i < nrectangles; ++i) {
    const XRectangle& rect = rectangles[i];
    XDrawRectangle(display, d, gc, rect.x, rect.y, rect.width, rect.height);
  }
  return 1;
}

// Exactly width x height pixels. PatBlt paints with the selected brush like FillRect, but
// also applies the raster function, which FillRect ignores.
int XFillRectangle(Display*, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height) {
  return draw_with_gc(d, gc, false, [&](const Applied& applied) {
    const RECT area =
        area_inside(applied.drawable->width, applied.drawable->height, x, y, width, height);
    if (IsRectEmpty(&area)) return;
    PatBlt(applied.hdc, area.left, area.top, area.right - area.left, area.bottom - area.top,
           applied.fill_rop);
  });
}

int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int nrectangles) {
  for (int i = 0; rectangles && i < nrectangles; ++i) {
    const XRectangle& rect = rectangles[i];
    XFillRectangle(display, d, gc, rect.x, rect.y, rect.width, rect.height);
  }
  return 1;
}

// GDI's default alternate fill; the shape hint changes nothing.
int XFillPolygon(Display*, Drawable d, GC gc, XPoint* points, int npoints, int, int mode) {
  if (!points || npoints < 3) return 0;
  const std::vector<POINT> outline = absolute_points(points, npoints, mode);
  return draw_with_gc(
      d, gc, false, [&](const Applied& applied) { Polygon(applied.hdc, outline.data(), npoints); });
}

}  // extern "C"
