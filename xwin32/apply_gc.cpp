#include <algorithm>
#include <utility>

#include "xwin32/internal.hpp"

namespace {

// The same raster function as a pen mode and as a brush operation; rectangle fills, which
// SetROP2 does not reach, use the second.
struct RopEntry {
  int function;
  int rop2;
  DWORD brush_rop;
};

constexpr DWORD kNoOperation = 0x00aa0029;  // destination unchanged

// Raster functions GDI expresses directly; every other one copies.
constexpr RopEntry kCopy = {GXcopy, R2_COPYPEN, PATCOPY};
constexpr RopEntry kRops[] = {
    {GXxor, R2_XORPEN, PATINVERT}, {GXinvert, R2_NOT, DSTINVERT},  {GXclear, R2_BLACK, BLACKNESS},
    {GXset, R2_WHITE, WHITENESS},  {GXnoop, R2_NOP, kNoOperation},
};

const RopEntry& rop_for(int function) {
  for (const RopEntry& entry : kRops) {
    if (entry.function == function) return entry;
  }
  return kCopy;
}

// X's protocol carries line widths in 16 bits; 0 means the thinnest line.
int pen_width(const _XGC& gc) { return std::clamp(gc.line_width, 1, 0xffff); }

// Style, cap and join bits of a geometric pen.
DWORD pen_style(const _XGC& gc) {
  const bool dashed = gc.line_style == LineOnOffDash || gc.line_style == LineDoubleDash;
  DWORD style = dashed ? PS_DASH : PS_SOLID;
  style |= gc.cap_style == CapRound        ? PS_ENDCAP_ROUND
           : gc.cap_style == CapProjecting ? PS_ENDCAP_SQUARE
                                           : PS_ENDCAP_FLAT;
  style |= gc.join_style == JoinRound   ? PS_JOIN_ROUND
           : gc.join_style == JoinBevel ? PS_JOIN_BEVEL
                                        : PS_JOIN_MITER;
  return style;
}

// The initial line state draws with the context's DC pen; every other one needs a pen of its
// own, null when GDI cannot make it.
UniquePen wide_or_dashed_pen(const _XGC& gc, COLORREF colour) {
  const DWORD style = pen_style(gc);
  if (gc.line_width <= 1 && style == (PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER)) return nullptr;
  const int width = pen_width(gc);
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  UniquePen pen(ExtCreatePen(PS_GEOMETRIC | style, static_cast<DWORD>(width), &brush, 0, nullptr));
  if (!pen) pen.reset(CreatePen(PS_SOLID, width, colour));
  return pen;
}

// Windows' GDI takes coordinates up to 2^27 either side of 0. A clip rectangle moved by its
// origin may lie anywhere in 64 bits; beyond that limit it covers nothing a buffer holds.
constexpr long long kGdiLimit = 1 << 27;

// Adds one rectangle to a region, creating the region with the first one.
void add_rect(UniqueRegion& region, long long left, long long top, long long right,
              long long bottom) {
  const auto gdi = [](long long value) {
    return static_cast<int>(std::clamp(value, -kGdiLimit, kGdiLimit));
  };
  UniqueRegion piece(CreateRectRgn(gdi(left), gdi(top), gdi(right), gdi(bottom)));
  if (!region) {
    region = std::move(piece);
  } else if (piece) {
    CombineRgn(region.get(), region.get(), piece.get(), RGN_OR);
  }
}

// The non-zero pixels of a mask, row by row in runs, shifted by the clip origin.
UniqueRegion mask_region(const DrawableImpl& mask, int origin_x, int origin_y) {
  UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
  const std::uint32_t* pixels = mask.pixels.flushed();
  for (int y = 0; y < mask.height; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * mask.width;
    for (int x = 0; x < mask.width;) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int run_start = x;
      while (x < mask.width && row[x] != 0) ++x;
      const long long top = static_cast<long long>(y) + origin_y;
      add_rect(region, static_cast<long long>(run_start) + origin_x, top,
               static_cast<long long>(x) + origin_x, top + 1);
    }
  }
  return region;
}

// The GC's clip as a region; null means no clipping. An empty rectangle list clips everything.
UniqueRegion clip_region(const _XGC& gc) {
  if (gc.clip_mask != 0) {
    const DrawableImpl* mask = find_drawable(gc.clip_mask);
    if (!mask || !mask->pixels) return nullptr;
    return mask_region(*mask, gc.clip_x_origin, gc.clip_y_origin);
  }
  if (!gc.has_clip_rects) return nullptr;
  UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
  for (const XRectangle& rect : gc.clip_rects) {
    const long long left = static_cast<long long>(rect.x) + gc.clip_x_origin;
    const long long top = static_cast<long long>(rect.y) + gc.clip_y_origin;
    add_rect(region, left, top, left + rect.width, top + rect.height);
  }
  return region;
}

}  // namespace

void rest_context(HDC hdc) {
  SelectObject(hdc, GetStockObject(DC_PEN));
  SelectObject(hdc, GetStockObject(DC_BRUSH));
  SelectClipRgn(hdc, nullptr);
  SetROP2(hdc, R2_COPYPEN);
  SetBkMode(hdc, TRANSPARENT);
  SetTextAlign(hdc, TA_BASELINE);
}

Applied::Applied(Applied&& other) noexcept
    : pen(std::move(other.pen)),
      region(std::move(other.region)),
      outline_only(other.outline_only),
      rop2(other.rop2),
      fill_rop(other.fill_rop),
      foreground(other.foreground),
      pen_width(other.pen_width),
      hdc(std::exchange(other.hdc, nullptr)),
      drawable(other.drawable) {}

Applied::~Applied() {
  if (!hdc) return;
  if (pen) SelectObject(hdc, GetStockObject(DC_PEN));
  if (outline_only) SelectObject(hdc, GetStockObject(DC_BRUSH));
  if (region) SelectClipRgn(hdc, nullptr);
  if (rop2 != R2_COPYPEN) SetROP2(hdc, R2_COPYPEN);
  GdiFlush();
}

HFONT font_of(const _XGC& gc) {
  const auto font = g_fonts.find(gc.font);
  return font != g_fonts.end() ? font->second.hfont.get() : nullptr;
}

Applied apply_gc(DrawableImpl& drawable, const _XGC& gc, bool outline_only) {
  Applied applied;
  HDC hdc = drawable.hdc.get();
  applied.hdc = hdc;
  applied.drawable = &drawable;
  applied.pen_width = pen_width(gc);
  applied.foreground = to_colorref(gc.foreground);
  SetDCPenColor(hdc, applied.foreground);
  SetDCBrushColor(hdc, applied.foreground);
  SetTextColor(hdc, applied.foreground);
  SetBkColor(hdc, to_colorref(gc.background));

  applied.pen = wide_or_dashed_pen(gc, applied.foreground);
  if (applied.pen) SelectObject(hdc, applied.pen.get());
  applied.outline_only = outline_only;
  if (outline_only) SelectObject(hdc, GetStockObject(NULL_BRUSH));

  applied.region = clip_region(gc);
  if (applied.region) SelectClipRgn(hdc, applied.region.get());
  const RopEntry& rop = rop_for(gc.function);
  applied.rop2 = rop.rop2;
  if (rop.rop2 != R2_COPYPEN) SetROP2(hdc, rop.rop2);
  applied.fill_rop = rop.brush_rop;
  return applied;
}
