#include <algorithm>

#include "xwin32/internal.hpp"

extern "C" {

// BitBlt copies as a block, so overlapping areas of one drawable come out right. Only the part
// of the area inside both buffers is copied: destination pixels whose source lies outside the
// source buffer keep their values, as X leaves them.
int XCopyArea(Display*, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y) {
  std::lock_guard lock(g_mu);
  const DrawableImpl* source = find_drawable(src);
  if (!source || !source->hdc) return 0;
  HDC source_dc = source->hdc.get();
  return draw_with_gc(dest, gc, false, [&](const Applied& applied) {
    const RECT to = area_inside(applied.drawable->width, applied.drawable->height, dest_x, dest_y,
                                width, height);
    const RECT from = area_inside(source->width, source->height, src_x, src_y, width, height);
    // The source's area in destination coordinates, in 64 bits: the shift may reach 2^32.
    const long long shift_x = static_cast<long long>(dest_x) - src_x;
    const long long shift_y = static_cast<long long>(dest_y) - src_y;
    const long long left = std::max<long long>(to.left, from.left + shift_x);
    const long long top = std::max<long long>(to.top, from.top + shift_y);
    const long long right = std::min<long long>(to.right, from.right + shift_x);
    const long long bottom = std::min<long long>(to.bottom, from.bottom + shift_y);
    if (left >= right || top >= bottom) return;
    BitBlt(applied.hdc, static_cast<int>(left), static_cast<int>(top),
           static_cast<int>(right - left), static_cast<int>(bottom - top), source_dc,
           static_cast<int>(left - shift_x), static_cast<int>(top - shift_y), SRCCOPY);
  });
}

}  // extern "C"
