#include "toolkit/widget_metrics.hpp"

#include "runtime/design.hpp"
#include "toolkit/caches.hpp"
#include "toolkit/rounded.hpp"
#include "toolkit/style.hpp"
#include "toolkit/widget_rules.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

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

namespace {

TextMetrics measure_font(XFontStruct* font) {
  TextMetrics m;
  m.has_font = true;
  m.ascent = font->ascent;
  m.descent = font->descent;
  m.key = static_cast<std::uint64_t>(font->fid);
  m.exact = [font](std::string_view text) { return xf::text_width_cached(font, text); };
  m.byte_width.fill(-1);
  // Byte widths stand in for run widths only if the font adds them up: checked once on the
  // whole printable range, else every run goes to the exact measure.
  std::string all;
  int sum = 0;
  for (int c = kFirstTypedByte; c <= kLastTypedByte; ++c) {
    all.push_back(static_cast<char>(c));
    sum += xf::text_width_cached(font, std::string_view(&all.back(), 1));
  }
  if (xf::text_width_cached(font, all) != sum) return m;
  for (int c = kFirstTypedByte; c <= kLastTypedByte; ++c)
    m.byte_width[static_cast<std::size_t>(c)] = xf::text_width_cached(
        font, std::string_view(&all[static_cast<std::size_t>(c - kFirstTypedByte)], 1));
  return m;
}

}  // namespace

const TextMetrics& style_metrics(const SStyle& style) {
  static const TextMetrics no_font = uniform_metrics(8);
  if (style.font == nullptr) return no_font;
  // Fonts stay loaded for the whole run, so their metrics are worked out once.
  static std::map<std::pair<XFontStruct*, Font>, TextMetrics> fonts;
  const std::pair key{style.font, style.font->fid};
  auto it = fonts.find(key);
  if (it == fonts.end()) it = fonts.emplace(key, measure_font(style.font)).first;
  return it->second;
}
