#pragma once
// Drawing helpers of the widgets: the rounded look drawn as cards, and its plain fallback of
// square or simply rounded shapes, used whenever a card cannot be drawn. Boxes are given by
// their edges x0, y0, x1, y1 in window pixels.
#include "platform/xlib.hpp"
#include "toolkit/style.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace xf {

// Tells draw_rounded_outline that the fill it is about to frame was a card, whose edge band
// already is the outline.
struct RoundedFillMarker {
  std::int32_t drawn = 0;
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
RoundedFillMarker& rounded_fill_rect();

// Set by draw_shell when it drew a card; the check button reads and clears it.
bool& shell_rounded_flag();

// Fills the box x, y, w, h in the GC's foreground. X reads a negative size as a huge unsigned
// one; an empty box fills nothing instead.
void fill_rect(Display* display, Drawable drawable, GC gc, int x, int y, int w, int h);

// Ascent plus descent of the style's font; 0 without one.
int font_height(const SStyle& style);

// Fills the box in the style's background.
void fill_rounded_rect(Display* display, Drawable drawable, GC gc, const SStyle& style, int x0,
                       int y0, int x1, int y1);

// Frames the box in the style's border colour; leaves the line width set in the GC.
void draw_rounded_outline(Display* display, Drawable drawable, GC gc, const SStyle& style, int x0,
                          int y0, int x1, int y1);

// Fill and frame of a push button.
void draw_polished_control(Display* display, Drawable drawable, GC gc, const SStyle& style, int x0,
                           int y0, int x1, int y1);

// A small box in a given colour (the check box). The plain form fills with the GC's current
// foreground, which the caller sets to the fill's pixel.
void draw_shell(Display* display, Drawable drawable, GC gc, const SStyle& style, Srgb fill,
                bool polished, double shadow_factor, int x0, int y0, int x1, int y1,
                bool substitute_white);

// The text, shortened with "..." where needed, that fits in max pixels in the style's font.
std::string fit_text(const SStyle& style, std::string_view text, int max);

}  // namespace xf
