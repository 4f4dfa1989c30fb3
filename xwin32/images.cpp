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
  const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.bytes_per_line);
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

// The part of a width x height area at (x, y) that lies inside the drawable.
RECT area_inside(const DrawableImpl& drawable, int x, int y, unsigned width, unsigned height) {
  const auto clamp = [](long long value, int limit) {
    return static_cast<LONG>(std::clamp<long long>(value, 0, limit));
  };
  return RECT{clamp(x, drawable.width), clamp(y, drawable.height),
              clamp(static_cast<long long>(x) + width, drawable.width),
              clamp(static_cast<long long>(y) + height, drawable.height)};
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
    image->bytes_per_line = bytes_per_line != 0 ? bytes_per_line : static_cast<int>((width + 7) / 8);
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
// buffer and one BitBlt, so that the GC's region limits them.
int XPutImage(Display*, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned int width, unsigned int height) {
  std::lock_guard lock(g_mu);
  DrawableImpl* drawable = find_drawable(d);
  gc = gc_or_default(gc);
  if (!drawable || !drawable->pixels || !image || !image->data) return 0;

  if (!has_clip(gc)) {
    GdiFlush();
    for (long long i = 0; i < height; ++i) {
      const long long y = dest_y + i;
      if (y < 0 || y >= drawable->height) continue;
      std::uint32_t* row = drawable->pixels + static_cast<std::size_t>(y) * drawable->width;
      for (long long j = 0; j < width; ++j) {
        const long long x = dest_x + j;
        if (x < 0 || x >= drawable->width) continue;
        row[x] = source_pixel(*image, src_x + j, src_y + i);
      }
    }
    mark_unpresented(*drawable, area_inside(*drawable, dest_x, dest_y, width, height));
    return 1;
  }

  if (width > INT_MAX || height > INT_MAX) return 0;
  DrawableImpl scratch;
  if (!make_dib(scratch, static_cast<int>(width), static_cast<int>(height))) return 0;
  for (int i = 0; i < scratch.height; ++i) {
    for (int j = 0; j < scratch.width; ++j) {
      scratch.pixels[static_cast<std::size_t>(i) * scratch.width + j] =
          source_pixel(*image, static_cast<long long>(src_x) + j, static_cast<long long>(src_y) + i);
    }
  }
  const Applied applied = apply_gc(*drawable, *gc, false);
  BitBlt(applied.hdc, dest_x, dest_y, scratch.width, scratch.height, scratch.hdc.get(), 0, 0,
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
  auto* data = static_cast<char*>(std::malloc(count > 0 ? count * 4 : 1));
  if (!data) return nullptr;
  XImage* image = new_image(static_cast<int>(width), static_cast<int>(height), format, 0, data, 32);
  if (!image) {
    std::free(data);
    return nullptr;
  }
  image->bits_per_pixel = 32;
  image->bytes_per_line = static_cast<int>(width * 4);

  GdiFlush();
  auto* out = reinterpret_cast<std::uint32_t*>(data);
  for (long long i = 0; i < height; ++i) {
    const long long source_y = y + i;
    const bool row_inside = source_y >= 0 && source_y < drawable->height;
    for (long long j = 0; j < width; ++j) {
      const long long source_x = x + j;
      const bool pixel_inside = row_inside && source_x >= 0 && source_x < drawable->width;
      out[i * width + j] =
          pixel_inside ? drawable->pixels[source_y * drawable->width + source_x] : 0;
    }
  }
  return image;
}

}  // extern "C"
