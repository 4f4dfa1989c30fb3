#pragma once
// Named widget styles and their registry. Colours become pixels and fonts are loaded when a
// style is registered, so drawing never allocates either.
#include "platform/xlib.hpp"
#include "runtime/design.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One resolved style. Each pixel always belongs to the colour of the same name; code that
// changes a colour on its private copy changes both.
struct SStyle {
  std::uint32_t bg_pixel = 0;
  std::uint32_t active_pixel = 0;
  std::uint32_t border_pixel = 0;
  std::uint32_t fg_pixel = 0;
  Srgb bg{0, 0, 0};         // controls, and the base of the rounded fills
  Srgb active{0, 0, 0};     // a control while it is pressed
  Srgb border{0, 0, 0};     // outlines, focus rings, the edge band of cards
  Srgb fg{0, 0, 0};         // text and marks
  bool valid = false;       // false only in the empty fallback style
  std::int32_t radius = 0;  // plain rounded shapes; 0 or less is square
  std::uint32_t line_width = 1;
  XFontStruct* font = nullptr;  // owned by the font cache
  std::string name;
};

// The registry. Destroying it frees neither fonts nor pixels: the caches own those.
struct SStyle_Manager {
  std::vector<SStyle> items;  // in registration order
  Display* display = nullptr;
  Window window = 0;
  std::int32_t screen = 0;
  GC gc = nullptr;
  std::int32_t default_index = 0;  // stands in for a missing or unnamed style

  // Appends a style, unless no font at all can be loaded for it. A second style under a
  // name already used is appended too but never found by resolve.
  void add_style_ex(std::string name, Srgb bg, Srgb active, Srgb border, Srgb fg, int radius,
                    int line_width, std::string font_name);

  // The first style of that name; else the default style; else the empty fallback style.
  // Repairs an out-of-range default_index to 0.
  SStyle resolve(std::string_view name);
};

// What registration prints when neither the requested font nor a fallback loads.
std::string font_failure_message(std::string_view font_name);
