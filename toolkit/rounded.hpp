#pragma once
// Geometry of the rounded look: corner radii, insets, gradient end colours and the hit test.
// All of it reads the process-wide design record and nothing else, so it needs no display.
#include "runtime/design.hpp"

namespace xf {

// The gradient's top colour: each channel moved toward white by the design's tint.
Srgb light(Srgb c);
// The gradient's bottom colour: each channel moved toward black by the design's shade.
Srgb dark(Srgb c);

// Corner radius of a card over a w x h box; base raises the design's radius (a font height).
int radius_for(int w, int h, int base);

// Corner radius of a push button: always the small factor, limited to half the smaller side.
int polished_radius(int w, int h, int base);

// Inner text inset of widgets while the rounded look is active.
int design_inset(int base);

// Whether (px, py) lies in the box x0..x1, y0..y1 (edges included) with corners of radius r
// cut off; the corners count only while the rounded look is active.
bool rounded_contains(int px, int py, int x0, int y0, int x1, int y1, int r);

}  // namespace xf
