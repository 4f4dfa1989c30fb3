#include "toolkit/card.hpp"

#include <algorithm>
#include <memory>

// Compositing a card is on the redraw path of every control, written for speed on purpose:
// only the clipped area is read back and put, and opaque and transparent card pixels skip
// the blend.

namespace xf {

namespace {

// The cache is emptied wholesale once it grows past this many cards.
constexpr std::size_t kMaxCachedCards = 1024;

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// An image over a buffer that the card code owns: the buffer is detached before the record
// is destroyed, so the platform never frees it.
struct BorrowedImageDestroyer {
  void operator()(XImage* image) const {
    image->data = nullptr;
    XDestroyImage(image);
  }
};
using BorrowedImagePtr = std::unique_ptr<XImage, BorrowedImageDestroyer>;

bool true_colour_display(Display* display) {
  const int screen = WFXDefaultScreen(display);
  const Visual* visual = WFXDefaultVisual(display, screen);
  return visual != nullptr && visual->c_class == TrueColor &&
         WFXDefaultDepth(display, screen) >= 24;
}

const CachedCard& cached_card(const CardSpec& card_spec) {
  auto& cache = card_cache();
  if (auto it = cache.find(card_spec); it != cache.end()) return it->second;
  CachedCard card;
  card.pixels = render_card_rgba(card_spec, card.width, card.height);
  card.margin = card_margin(card_spec);
  if (cache.size() > kMaxCachedCards) cache.clear();
  return cache.emplace(card_spec, std::move(card)).first->second;
}

// Puts a w x h block of 0x00RRGGBB words at (x, y); the caller keeps the buffer. False when
// the platform cannot wrap it in an image of 32-bit pixels.
bool put_pixels(Display* display, Drawable drawable, GC gc, std::vector<std::uint32_t>& pixels,
                int x, int y, int w, int h) {
  const int screen = WFXDefaultScreen(display);
  BorrowedImagePtr image(XCreateImage(display, WFXDefaultVisual(display, screen),
                                      static_cast<unsigned>(WFXDefaultDepth(display, screen)),
                                      ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                                      static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0));
  // A server whose depth-24 images are not 32 bits per pixel would read the words wrongly.
  if (!image || image->bits_per_pixel != 32) return false;
  image->byte_order = LSBFirst;
  XPutImage(display, drawable, gc, image.get(), 0, 0, x, y, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  return true;
}

std::uint32_t read_le32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}

std::uint32_t blend(std::uint32_t card, std::uint32_t under, std::uint32_t a) {
  auto mix = [a](std::uint32_t c, std::uint32_t u) { return (c * a + u * (255 - a)) / 255; };
  return mix(card >> 16 & 0xFF, under >> 16 & 0xFF) << 16 |
         mix(card >> 8 & 0xFF, under >> 8 & 0xFF) << 8 | mix(card & 0xFF, under & 0xFF);
}

}  // namespace

std::unordered_map<CardKey, CachedCard, CardKeyHash>& card_cache() {
  static std::unordered_map<CardKey, CachedCard, CardKeyHash> cache = [] {
    std::unordered_map<CardKey, CachedCard, CardKeyHash> fresh(1);
    fresh.max_load_factor(1.0f);
    return fresh;
  }();
  return cache;
}

bool draw_card(Display* display, Drawable drawable, GC gc, int x0, int y0, int x1, int y1,
               int radius, Srgb top, Srgb bottom, Srgb border, double shadow_factor,
               const Srgb* backdrop) {
  const int w = x1 - x0;
  const int h = y1 - y0;
  if (h <= 2 || w <= 2) return false;
  if (!true_colour_display(display)) return false;

  const Design& design = design_ref();
  // A negative radius would shrink the shape instead of squaring its corners.
  const CardSpec card_spec{w,
                           h,
                           std::max(std::min(std::min(w, h) >> 1, radius), 0),
                           design.border_width,
                           design.shadow_offset,
                           design.shadow_blur,
                           shadow_factor * design.shadow_strength,
                           top,
                           bottom,
                           border,
                           backdrop != nullptr ? *backdrop : design.backdrop};
  const CachedCard& card = cached_card(card_spec);

  Window root = 0;
  int gx = 0, gy = 0;
  unsigned gw = 0, gh = 0, gborder = 0, gdepth = 0;
  if (!XGetGeometry(display, drawable, &root, &gx, &gy, &gw, &gh, &gborder, &gdepth)) return false;
  const int ox = x0 - card.margin;
  const int oy = y0 - card.margin;
  const int sx = std::max(ox, 0);
  const int sy = std::max(oy, 0);
  const int ex = static_cast<int>(std::min<long long>(gw, static_cast<long long>(ox) + card.width));
  const int ey =
      static_cast<int>(std::min<long long>(gh, static_cast<long long>(oy) + card.height));
  if (sx >= ex || sy >= ey) return true;
  const int cw = ex - sx;
  const int ch = ey - sy;

  ImagePtr under(XGetImage(display, drawable, sx, sy, static_cast<unsigned>(cw),
                           static_cast<unsigned>(ch), AllPlanes, ZPixmap));
  if (!under) {
    int fw = 0, fh = 0;
    std::vector<std::uint32_t> opaque = render_card(card_spec, fw, fh);
    return put_pixels(display, drawable, gc, opaque, ox, oy, fw, fh);
  }

  const bool direct = under->bits_per_pixel == 32 && under->byte_order == LSBFirst;
  // Kept between calls: a fresh buffer per draw costs more in page faults than the blend.
  static std::vector<std::uint32_t> out;
  out.resize(std::size_t(cw) * std::size_t(ch));
  for (int j = 0; j < ch; ++j) {
    const std::uint32_t* src =
        card.pixels.data() + std::size_t(j + sy - oy) * std::size_t(card.width) + (sx - ox);
    const char* under_row = under->data + std::size_t(j) * std::size_t(under->bytes_per_line);
    std::uint32_t* dst = out.data() + std::size_t(j) * std::size_t(cw);
    for (int i = 0; i < cw; ++i) {
      const std::uint32_t px = src[i];
      const std::uint32_t a = px >> 24;
      if (a == 255) {
        dst[i] = px & 0xFFFFFFu;
        continue;
      }
      const std::uint32_t window_px =
          direct ? read_le32(under_row + std::size_t(i) * 4)
                 : static_cast<std::uint32_t>(XGetPixel(under.get(), i, j));
      dst[i] = a == 0 ? window_px & 0xFFFFFFu : blend(px, window_px, a);
    }
  }
  under.reset();
  return put_pixels(display, drawable, gc, out, sx, sy, cw, ch);
}

}  // namespace xf
