#include "toolkit/widget_metrics.hpp"

#include "runtime/design.hpp"
#include "toolkit/rounded.hpp"

#include <algorithm>

int TextMetrics::width(std::string_view text) const {
  int sum = 0;
  for (const char c : text) {
    const std::int32_t w = byte_width[static_cast<unsigned char>(c)];
    if (w < 0) return exact(text);
    sum += w;
  }
  return sum;
}

TextMetrics uniform_metrics(int per_byte) {
  TextMetrics m;
  m.key = (std::uint64_t{1} << 63) | static_cast<std::uint32_t>(per_byte);
  m.byte_width.fill(per_byte);
  m.exact = [per_byte](std::string_view text) { return per_byte * static_cast<int>(text.size()); };
  return m;
}

int widget_text_inset(int font_height) {
  return xf::rounded_design_active() ? std::max(xf::design_inset(font_height), 2) : 2;
}

int widget_baseline(int y0, int h, int ascent, int descent) {
  const int sum = h + ascent - descent;
  return y0 + (sum >= 0 ? sum / 2 : (sum - 1) / 2);
}

int button_text_x(int x0, int x1, int inset, int text_width) {
  const int w = x1 - x0;
  int x = w >= text_width ? x0 + std::max(inset, (w - text_width) / 2) : x0 + inset;
  if (x1 - inset - text_width >= x0 + inset) x = std::min(x, x1 - inset - text_width);
  return x;
}
