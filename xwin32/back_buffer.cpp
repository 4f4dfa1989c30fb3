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

  void* bits = nullptr;
  UniqueBitmap bitmap;
  {
    WindowDc screen(nullptr);
    bitmap.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  }
  if (!bitmap || !bits) return false;
  UniqueDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return false;
  SelectObject(dc.get(), bitmap.get());

  // The old context goes before the old bitmap it holds selected.
  drawable.hdc = std::move(dc);
  drawable.bitmap = std::move(bitmap);
  drawable.pixels = static_cast<std::uint32_t*>(bits);
  drawable.width = width;
  drawable.height = height;
  return true;
}

// Hot path on every window resize: whole rows are copied with memcpy.
void resize_dib(DrawableImpl& drawable, int width, int height) {
  if (width <= 0 || height <= 0) return;
  if (width == drawable.width && height == drawable.height) return;
  DrawableImpl scratch;
  if (!make_dib(scratch, width, height)) return;
  std::fill_n(scratch.pixels, static_cast<std::size_t>(width) * height, drawable.background);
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
  drawable.width = width;
  drawable.height = height;
}

void fill_pixels(DrawableImpl& drawable, int x, int y, int width, int height, std::uint32_t pixel) {
  if (!drawable.pixels) return;
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, drawable.width));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, drawable.height));
  if (x0 >= x1 || y0 >= y1) return;
  // GDI may still be drawing into the DIB; direct writes must come after it.
  GdiFlush();
  for (int row = y0; row < y1; ++row) {
    std::fill(drawable.pixels + static_cast<std::size_t>(row) * drawable.width + x0,
              drawable.pixels + static_cast<std::size_t>(row) * drawable.width + x1, pixel);
  }
}

void present(const DrawableImpl& drawable) {
  if (!drawable.hwnd || !drawable.hdc) return;
  WindowDc screen(drawable.hwnd.get());
  BitBlt(screen.get(), 0, 0, drawable.width, drawable.height, drawable.hdc.get(), 0, 0, SRCCOPY);
}
