#include "toolkit/caches.hpp"
#include "toolkit/style.hpp"
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <map>
#include <string>
#include <utility>

namespace {

// Printable ASCII, the only bytes the widgets take from the keyboard.
constexpr int kFirstPrintable = 32;
constexpr int kLastPrintable = 126;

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
  for (int c = kFirstPrintable; c <= kLastPrintable; ++c) {
    all.push_back(static_cast<char>(c));
    sum += xf::text_width_cached(font, std::string_view(&all.back(), 1));
  }
  if (xf::text_width_cached(font, all) != sum) return m;
  for (int c = kFirstPrintable; c <= kLastPrintable; ++c)
    m.byte_width[static_cast<std::size_t>(c)] =
        xf::text_width_cached(font, std::string_view(&all[static_cast<std::size_t>(c - kFirstPrintable)], 1));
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

SStyle WidgetHead::resolved_style() const {
  return styles != nullptr ? styles->resolve(style_name) : SStyle{};
}
