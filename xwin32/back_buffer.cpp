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
  drawable.pixels = DibPixels(bits);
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
    std::uint32_t* to = scratch.pixels.flushed();
    const std::uint32_t* from = drawable.pixels.flushed();
    const int rows = std::min(drawable.height, height);
    const int columns = std::min(drawable.width, width);
    for (int y = 0; y < rows; ++y) {
      std::memcpy(to + static_cast<std::size_t>(y) * width,
                  from + static_cast<std::size_t>(y) * drawable.width,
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

RECT area_inside(int buffer_width, int buffer_height, int x, int y, unsigned width,
                 unsigned height) {
  const auto clamp = [](long long value, int limit) {
    return static_cast<LONG>(std::clamp<long long>(value, 0, std::max(limit, 0)));
  };
  RECT area{clamp(x, buffer_width), clamp(y, buffer_height),
            clamp(static_cast<long long>(x) + width, buffer_width),
            clamp(static_cast<long long>(y) + height, buffer_height)};
  if (IsRectEmpty(&area)) area = RECT{};
  return area;
}

int edge_near(long long position, int limit, int margin) {
  return static_cast<int>(
      std::clamp<long long>(position, -margin, static_cast<long long>(limit) + margin));
}

// GDI's fill, on the context at rest, is several times faster than a loop over the words and
// keeps the order with GDI drawing that is still pending.
void fill_pixels(DrawableImpl& drawable, int x, int y, unsigned width, unsigned height,
                 std::uint32_t pixel) {
  if (!drawable.hdc) return;
  const RECT area = area_inside(drawable.width, drawable.height, x, y, width, height);
  if (IsRectEmpty(&area)) return;
  SetDCBrushColor(drawable.hdc.get(), to_colorref(pixel));
  PatBlt(drawable.hdc.get(), area.left, area.top, area.right - area.left, area.bottom - area.top,
         PATCOPY);
  GdiFlush();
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
