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
    {GXxor, R2_XORPEN, PATINVERT}, {GXinvert, R2_NOT, DSTINVERT}, {GXclear, R2_BLACK, BLACKNESS},
    {GXset, R2_WHITE, WHITENESS},  {GXnoop, R2_NOP, kNoOperation},
};

const RopEntry& rop_for(int function) {
  for (const RopEntry& entry : kRops) {
    if (entry.function == function) return entry;
  }
  return kCopy;
}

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

// A cosmetic one-pixel pen for the initial line state, a geometric pen for everything else.
UniquePen make_pen(const _XGC& gc, COLORREF colour) {
  const DWORD style = pen_style(gc);
  const int width = gc.line_width < 1 ? 1 : gc.line_width;
  if (gc.line_width <= 1 && style == (PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER)) {
    return UniquePen(CreatePen(PS_SOLID, 1, colour));
  }
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  UniquePen pen(ExtCreatePen(PS_GEOMETRIC | style, static_cast<DWORD>(width), &brush, 0, nullptr));
  if (!pen) pen.reset(CreatePen(PS_SOLID, width, colour));
  return pen;
}

// Adds one rectangle to a region, creating the region with the first one.
void add_rect(UniqueRegion& region, int left, int top, int right, int bottom) {
  UniqueRegion piece(CreateRectRgn(left, top, right, bottom));
  if (!region) {
    region = std::move(piece);
  } else if (piece) {
    CombineRgn(region.get(), region.get(), piece.get(), RGN_OR);
  }
}

// The non-zero pixels of a mask, row by row in runs, shifted by the clip origin.
UniqueRegion mask_region(const DrawableImpl& mask, int origin_x, int origin_y) {
  UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
  GdiFlush();
  for (int y = 0; y < mask.height; ++y) {
    const std::uint32_t* row = mask.pixels + static_cast<std::size_t>(y) * mask.width;
    for (int x = 0; x < mask.width;) {
      if (row[x] == 0) {
        ++x;
        continue;
      }
      const int run_start = x;
      while (x < mask.width && row[x] != 0) ++x;
      add_rect(region, run_start + origin_x, y + origin_y, x + origin_x, y + origin_y + 1);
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
    const int left = rect.x + gc.clip_x_origin;
    const int top = rect.y + gc.clip_y_origin;
    add_rect(region, left, top, left + rect.width, top + rect.height);
  }
  return region;
}

}  // namespace

Applied::Applied(Applied&& other) noexcept
    : pen(std::move(other.pen)),
      brush(std::move(other.brush)),
      region(std::move(other.region)),
      old_pen(other.old_pen),
      old_brush(other.old_brush),
      old_font(other.old_font),
      old_rop2(other.old_rop2),
      fill_rop(other.fill_rop),
      hdc(std::exchange(other.hdc, nullptr)) {}

Applied::~Applied() {
  if (!hdc) return;
  SelectObject(hdc, old_pen);
  SelectObject(hdc, old_brush);
  if (old_font) SelectObject(hdc, old_font);
  SelectClipRgn(hdc, nullptr);
  SetROP2(hdc, old_rop2);
}

Applied apply_gc(DrawableImpl& drawable, const _XGC& gc, bool outline_only) {
  Applied applied;
  HDC hdc = drawable.hdc.get();
  const COLORREF colour = to_colorref(gc.foreground);
  applied.pen = make_pen(gc, colour);
  if (!outline_only) applied.brush.reset(CreateSolidBrush(colour));

  applied.hdc = hdc;
  // A stock pen stands in for one GDI could not make, so that undoing always has a pen back.
  applied.old_pen = SelectObject(hdc, applied.pen ? applied.pen.get() : GetStockObject(BLACK_PEN));
  applied.old_brush =
      SelectObject(hdc, applied.brush ? applied.brush.get() : GetStockObject(NULL_BRUSH));
  SetTextColor(hdc, colour);
  SetBkColor(hdc, to_colorref(gc.background));
  SetBkMode(hdc, TRANSPARENT);

  const auto font = g_fonts.find(gc.font);
  if (font != g_fonts.end() && font->second.hfont) {
    applied.old_font = SelectObject(hdc, font->second.hfont.get());
  }

  applied.region = clip_region(gc);
  SelectClipRgn(hdc, applied.region.get());
  const RopEntry& rop = rop_for(gc.function);
  applied.old_rop2 = SetROP2(hdc, rop.rop2);
  applied.fill_rop = rop.brush_rop;
  return applied;
}
