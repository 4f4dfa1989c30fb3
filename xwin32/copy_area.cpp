#include "xwin32/internal.hpp"

extern "C" {

// BitBlt copies as a block, so overlapping areas of one drawable come out right.
int XCopyArea(Display*, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y) {
  std::lock_guard lock(g_mu);
  const DrawableImpl* source = find_drawable(src);
  if (!source || !source->hdc) return 0;
  HDC source_dc = source->hdc.get();
  return draw_with_gc(dest, gc, false, [&](const Applied& applied) {
    BitBlt(applied.hdc, dest_x, dest_y, static_cast<int>(width), static_cast<int>(height),
           source_dc, src_x, src_y, SRCCOPY);
  });
}

}  // extern "C"
