#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "xwin32/internal.hpp"

namespace {

// Every image field but the pixel layout, which depends on the depth.
XImage* new_image(int width, int height, int format, int offset, char* data, int depth) {
  auto* image = static_cast<XImage*>(std::calloc(1, sizeof(XImage)));
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  image->xoffset = offset;
  image->format = format;
  image->data = data;
  image->byte_order = LSBFirst;
  image->bitmap_unit = 32;
  image->bitmap_bit_order = LSBFirst;
  image->bitmap_pad = 32;
  image->depth = depth;
  image->red_mask = 0xff0000;
  image->green_mask = 0x00ff00;
  image->blue_mask = 0x0000ff;
  return image;
}

bool inside(const XImage& image, long long x, long long y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// The byte of a 1-bit pixel, or the first byte of a 32-bit one.
unsigned char* pixel_address(const XImage& image, int x, int y) {
  const std::size_t row =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line);
  const std::size_t column = image.bits_per_pixel == 1 ? x / 8 : static_cast<std::size_t>(x) * 4;
  return reinterpret_cast<unsigned char*>(image.data) + row + column;
}

// The source pixel XPutImage copies: 0 outside the image, 0 or 1 for a bitmap, else 24 bits.
std::uint32_t source_pixel(const XImage& image, long long x, long long y) {
  if (!inside(image, x, y)) return 0;
  const unsigned char* address = pixel_address(image, static_cast<int>(x), static_cast<int>(y));
  if (image.bits_per_pixel == 1) return (*address >> (x % 8)) & 1;
  std::uint32_t word;
  std::memcpy(&word, address, sizeof word);
  return word & 0xffffff;
}

bool has_clip(const _XGC* gc) { return gc && (gc->clip_mask != 0 || gc->has_clip_rects); }

}  // namespace

extern "C" {

// From here on the image owns data and releases it with free.
XImage* XCreateImage(Display*, Visual*, unsigned int depth, int format, int offset, char* data,
                     unsigned int width, unsigned int height, int bitmap_pad, int bytes_per_line) {
  XImage* image = new_image(static_cast<int>(width), static_cast<int>(height), format, offset, data,
                            static_cast<int>(depth));
  if (!image) return nullptr;
  image->bitmap_pad = bitmap_pad != 0 ? bitmap_pad : 32;
  if (depth < 2) {
    image->bits_per_pixel = 1;
    image->bytes_per_line =
        bytes_per_line != 0 ? bytes_per_line : static_cast<int>((width + 7) / 8);
  } else {
    image->bits_per_pixel = 32;
    image->bytes_per_line = bytes_per_line != 0 ? bytes_per_line : static_cast<int>(width * 4);
  }
  return image;
}

int XDestroyImage(XImage* image) {
  if (!image) return 0;
  std::free(image->data);
  std::free(image);
  return 1;
}

unsigned long XGetPixel(XImage* image, int x, int y) {
  if (!image || !image->data || !inside(*image, x, y)) return 0;
  const unsigned char* address = pixel_address(*image, x, y);
  if (image->bits_per_pixel == 1) return (*address >> (x % 8)) & 1;
  std::uint32_t word;
  std::memcpy(&word, address, sizeof word);
  return word & 0xffffff;
}

int XPutPixel(XImage* image, int x, int y, unsigned long pixel) {
  if (!image || !image->data || !inside(*image, x, y)) return 0;
  unsigned char* address = pixel_address(*image, x, y);
  if (image->bits_per_pixel == 1) {
    const auto bit = static_cast<unsigned char>(1u << (x % 8));
    *address = pixel ? (*address | bit) : (*address & ~bit);
  } else {
    const auto word = static_cast<std::uint32_t>(pixel);
    std::memcpy(address, &word, sizeof word);
  }
  return 1;
}

// Without clipping the pixels go straight into the buffer; with clipping through a scratch
// buffer and one BitBlt, so that the GC's region limits them. Either way only the part of the
// area inside the drawable is visited, so an area of any size costs no more than the drawable.
int XPutImage(Display*, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned int width, unsigned int height) {
  std::lock_guard lock(g_mu);
  DrawableImpl* drawable = find_drawable(d);
  gc = gc_or_default(gc);
  if (!drawable || !drawable->pixels || !image || !image->data) return 0;
  const RECT area = area_inside(drawable->width, drawable->height, dest_x, dest_y, width, height);
  if (IsRectEmpty(&area)) return 1;
  // The image position that lands on buffer position (x, y) is (x + shift_x, y + shift_y).
  const long long shift_x = static_cast<long long>(src_x) - dest_x;
  const long long shift_y = static_cast<long long>(src_y) - dest_y;
  const int area_width = area.right - area.left;
  const int area_height = area.bottom - area.top;

  if (!has_clip(gc)) {
    std::uint32_t* pixels = drawable->pixels.flushed();
    for (int y = area.top; y < area.bottom; ++y) {
      std::uint32_t* row = pixels + static_cast<std::size_t>(y) * drawable->width;
      for (int x = area.left; x < area.right; ++x) {
        row[x] = source_pixel(*image, x + shift_x, y + shift_y);
      }
    }
    mark_unpresented(*drawable, area);
    return 1;
  }

  DrawableImpl scratch;
  if (!make_dib(scratch, area_width, area_height)) return 0;
  std::uint32_t* pixels = scratch.pixels.flushed();
  for (int i = 0; i < area_height; ++i) {
    for (int j = 0; j < area_width; ++j) {
      pixels[static_cast<std::size_t>(i) * area_width + j] =
          source_pixel(*image, area.left + j + shift_x, area.top + i + shift_y);
    }
  }
  const Applied applied = apply_gc(*drawable, *gc, false);
  BitBlt(applied.hdc, area.left, area.top, area_width, area_height, scratch.hdc.get(), 0, 0,
         SRCCOPY);
  return 1;
}

// Positions outside the buffer read as 0; buffer words are copied as they are.
XImage* XGetImage(Display*, Drawable d, int x, int y, unsigned int width, unsigned int height,
                  unsigned long, int format) {
  std::lock_guard lock(g_mu);
  const DrawableImpl* drawable = find_drawable(d);
  if (!drawable || !drawable->pixels) return nullptr;
  // bytes_per_line is an int: wider images cannot be described.
  if (width > INT_MAX / 4 || height > INT_MAX) return nullptr;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (count > SIZE_MAX / 4) return nullptr;
  // At least one byte, so that an empty image still has data and null only ever means failure.
  auto* data = static_cast<char*>(std::calloc(count > 0 ? count : 1, 4));
  if (!data) return nullptr;
  XImage* image = new_image(static_cast<int>(width), static_cast<int>(height), format, 0, data, 32);
  if (!image) {
    std::free(data);
    return nullptr;
  }
  image->bits_per_pixel = 32;
  image->bytes_per_line = static_cast<int>(width * 4);

  // The data starts as zeros; only the rows of the part inside the buffer are copied.
  const RECT inside = area_inside(drawable->width, drawable->height, x, y, width, height);
  if (IsRectEmpty(&inside)) return image;
  const std::uint32_t* pixels = drawable->pixels.flushed();
  const std::size_t run = static_cast<std::size_t>(inside.right - inside.left) * 4;
  for (int source_y = inside.top; source_y < inside.bottom; ++source_y) {
    const std::size_t i = static_cast<std::size_t>(static_cast<long long>(source_y) - y);
    const std::size_t j = static_cast<std::size_t>(static_cast<long long>(inside.left) - x);
    std::memcpy(data + (i * width + j) * 4,
                pixels + static_cast<std::size_t>(source_y) * drawable->width + inside.left, run);
  }
  return image;
}

}  // extern "C"
