#include <algorithm>
#include <cstring>

#include "xwin32/internal.hpp"

bool make_dib(DrawableImpl& drawable, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down, row 0 first in memory
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;

  // With RGB colours the section needs no context; asking for the screen's costs a round of
  // set-up under Wine for every pixmap.
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return false;
  UniqueDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return false;
  SelectObject(dc.get(), bitmap.get());
  rest_context(dc.get());
  // GDI collects the area its drawing touches, so that a present copies only that area.
  SetBoundsRect(dc.get(), nullptr, DCB_ENABLE | DCB_RESET);

  // The old context goes before the old bitmap it holds selected.
  drawable.hdc = std::move(dc);
  drawable.bitmap = std::move(bitmap);
  drawable.pixels = static_cast<std::uint32_t*>(bits);
  drawable.selected_font = nullptr;
  drawable.width = width;
  drawable.height = height;
  mark_all_unpresented(drawable);
  return true;
}

// Hot path on every window resize: whole rows are copied with memcpy.
void resize_dib(DrawableImpl& drawable, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width == drawable.width && height == drawable.height) return;
  DrawableImpl scratch;
  if (!make_dib(scratch, width, height)) return;
  fill_pixels(scratch, 0, 0, width, height, drawable.background);
  if (drawable.pixels) {
    GdiFlush();
    const int rows = std::min(drawable.height, height);
    const int columns = std::min(drawable.width, width);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(scratch.pixels + static_cast<std::size_t>(y) * width,
                  drawable.pixels + static_cast<std::size_t>(y) * drawable.width,
                  static_cast<std::size_t>(columns) * sizeof(std::uint32_t));
    }
  }
  drawable.hdc = std::move(scratch.hdc);
  drawable.bitmap = std::move(scratch.bitmap);
  drawable.pixels = scratch.pixels;
  drawable.selected_font = scratch.selected_font;
  drawable.width = width;
  drawable.height = height;
  mark_all_unpresented(drawable);
}

// GDI's fill, on the context at rest, is several times faster than a loop over the words and
// keeps the order with GDI drawing that is still pending.
void fill_pixels(DrawableImpl& drawable, int x, int y, int width, int height, std::uint32_t pixel) {
  if (!drawable.hdc) return;
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, drawable.width));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, drawable.height));
  if (x0 >= x1 || y0 >= y1) return;
  SetDCBrushColor(drawable.hdc.get(), to_colorref(pixel));
  PatBlt(drawable.hdc.get(), x0, y0, x1 - x0, y1 - y0, PATCOPY);
}

void mark_unpresented(DrawableImpl& drawable, const RECT& area) {
  UnionRect(&drawable.unpresented, &drawable.unpresented, &area);
}

void mark_all_unpresented(DrawableImpl& drawable) {
  mark_unpresented(drawable, RECT{0, 0, drawable.width, drawable.height});
}

// The toolkit flushes after every widget it draws; copying the whole buffer each time made a
// redraw under Wine cost ten native ones.
void present(DrawableImpl& drawable) {
  if (!drawable.screen_dc || !drawable.hdc) return;
  RECT changed = drawable.unpresented;
  drawable.unpresented = RECT{};
  RECT drawn{};
  const UINT bounds = GetBoundsRect(drawable.hdc.get(), &drawn, DCB_RESET);
  if (bounds == 0) {
    changed = RECT{0, 0, drawable.width, drawable.height};
  } else if (bounds & DCB_SET) {
    UnionRect(&changed, &changed, &drawn);
  }
  const RECT whole{0, 0, drawable.width, drawable.height};
  if (!IntersectRect(&changed, &changed, &whole)) return;
  BitBlt(drawable.screen_dc, changed.left, changed.top, changed.right - changed.left,
         changed.bottom - changed.top, drawable.hdc.get(), changed.left, changed.top, SRCCOPY);
}
