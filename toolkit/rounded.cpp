#include "toolkit/rounded.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace xf {

namespace {

// The design caps every base radius here before scaling, so huge fonts keep sane corners.
constexpr int kMaxBaseRadius = 40;

int capped_base(int base) { return std::min(std::max(design_ref().radius, base), kMaxBaseRadius); }

}  // namespace

Srgb light(Srgb c) {
  const double tint = design_ref().tint;
  auto up = [tint](int v) { return static_cast<int>(std::lround(v + (255 - v) * tint)); };
  return {up(c.r), up(c.g), up(c.b)};
}

Srgb dark(Srgb c) {
  const double shade = design_ref().shade;
  auto down = [shade](int v) { return static_cast<int>(std::lround(v - v * shade)); };
  return {down(c.r), down(c.g), down(c.b)};
}

int radius_for(int w, int h, int base) {
  const Design& d = design_ref();
  const double scale = (h >= 90 || w >= 300) ? d.scale_large : d.scale_small;
  const int r = static_cast<int>(std::lround(capped_base(base) * scale));
  return std::max(std::min(r, std::min(w, h) / 2), 0);
}

int polished_radius(int w, int h, int base) {
  const int r0 = static_cast<int>(std::lround(capped_base(base) * design_ref().scale_small));
  const int half = std::min(w, h) / 2;
  return half >= r0 ? r0 : std::max(half, 0);
}

int design_inset(int base) {
  return static_cast<int>(std::lround(capped_base(base) * design_ref().inset_scale));
}

bool rounded_contains(int px, int py, int x0, int y0, int x1, int y1, int r) {
  if (px < x0 || px > x1 || py < y0 || py > y1) return false;
  if (!rounded_design_active() || r <= 0) return true;
  const int rr = std::min(std::min(x1 - x0, y1 - y0) >> 1, r);
  const int cx = px < x0 + rr ? x0 + rr : std::min(x1 - rr, px);
  const int cy = py < y0 + rr ? y0 + rr : std::min(y1 - rr, py);
  const std::int64_t dx = px - cx;
  const std::int64_t dy = py - cy;
  return dx * dx + dy * dy <= std::int64_t{rr} * rr;
}

}  // namespace xf
