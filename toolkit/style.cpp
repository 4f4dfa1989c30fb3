#include "toolkit/style.hpp"

#include "toolkit/caches.hpp"

#include <cstdio>

namespace {

// Tried in this order when the style's own font is missing or does not load.
constexpr const char* kFallbackFonts[] = {"fixed", "helvetica"};

}  // namespace

std::string font_failure_message(std::string_view font_name) {
  std::string text = "Failed to load any font (tried: ";
  if (!font_name.empty()) {
    text.append(font_name);
    text += ", ";
  }
  text += "fixed, helvetica)\n";
  return text;
}

void SStyle_Manager::add_style_ex(std::string name, Srgb bg, Srgb active, Srgb border, Srgb fg,
                                  int radius, int line_width, std::string font_name) {
  SStyle style;
  style.bg_pixel = xf::alloc_color_cached(display, screen, bg.r, bg.g, bg.b);
  style.active_pixel = xf::alloc_color_cached(display, screen, active.r, active.g, active.b);
  style.border_pixel = xf::alloc_color_cached(display, screen, border.r, border.g, border.b);
  style.fg_pixel = xf::alloc_color_cached(display, screen, fg.r, fg.g, fg.b);
  style.bg = bg;
  style.active = active;
  style.border = border;
  style.fg = fg;
  style.valid = true;
  style.radius = radius;
  style.line_width = static_cast<std::uint32_t>(line_width);
  style.name = std::move(name);

  style.font = xf::load_font_cached(display, font_name);
  for (const char* fallback : kFallbackFonts) {
    if (style.font != nullptr) break;
    style.font = xf::load_font_cached(display, fallback);
  }
  if (style.font == nullptr) {
    std::fputs(font_failure_message(font_name).c_str(), stdout);
    return;
  }
  items.push_back(std::move(style));
}

SStyle SStyle_Manager::resolve(std::string_view name) {
  if (!name.empty()) {
    for (const SStyle& style : items)
      if (style.name == name) return style;
  }
  if (items.empty()) return SStyle{};
  if (default_index < 0 || static_cast<std::size_t>(default_index) >= items.size())
    default_index = 0;
  return items[static_cast<std::size_t>(default_index)];
}
