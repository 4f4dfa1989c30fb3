#pragma once
#include <cstdint>

// One colour; each channel is meant to lie in 0 to 255.
struct Srgb {
  std::int32_t r, g, b;
  friend bool operator==(const Srgb&, const Srgb&) = default;
};

namespace xf {

// Metrics of the rounded, shaded look shared by the drawing helpers and the cards.
struct Design {
  bool enabled = false;
  double scale_large = 1.1;  // radius factor for boxes at least 90 high or 300 wide
  double scale_small = 0.5;
  double inset_scale = 0.9;
  std::int32_t radius = 16;  // pixels
  std::int32_t border_width = 1;
  std::int32_t shadow_offset = 6;
  std::int32_t shadow_blur = 16;
  double shadow_strength = 0.45;
  double tint = 0.07;         // fraction the top of a gradient moves toward white
  double shade = 0.05;        // fraction the bottom moves toward black
  Srgb backdrop{13, 17, 23};  // assumed behind a card when the window cannot be read
};

Design& design_ref();

// False when WRENFOLD_ROUNDED is exactly "0" or "off"; any other value or none allows it.
bool rounded_env_allows();

// The rounded look is drawn only when a theme enabled it and the environment allows it.
bool rounded_design_active();

inline constexpr std::int32_t kRenderImmediate = 0;
inline constexpr std::int32_t kRenderDirty = 1;
inline constexpr std::int32_t kRenderRetained = 2;

// Render-mode code, first read from WRENFOLD_RENDER_MODE; retained unless it says otherwise.
std::int32_t& render_mode_state();
bool& prerender_state();

// "immediate", "dirty" and "retained" give their codes; everything else gives retained.
std::int32_t render_mode_from_env(const char* value);

}  // namespace xf
