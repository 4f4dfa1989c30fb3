#include "toolkit/caches.hpp"

#include <cstdlib>
#include <cstring>
#include <tuple>
#include <unordered_map>

namespace xf {

namespace {

// The text-width cache is emptied wholesale once it grows past this many entries.
constexpr std::size_t kMaxCachedWidths = 8192;

bool caches_in_use() {
  auto& state = no_cache();
  std::int32_t decided = state.load();
  if (decided < 0) {
    // Concurrent first users compute the same value from the same environment.
    decided = no_cache_from_env(std::getenv("WRENFOLD_NO_CACHE"));
    state.store(decided);
  }
  return decided == 0;
}

int raw_text_width(XFontStruct* font, std::string_view text) {
  return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

}  // namespace

std::atomic<std::int32_t>& no_cache() {
  static std::atomic<std::int32_t> state{-1};
  return state;
}

std::int32_t no_cache_from_env(const char* value) {
  if (value == nullptr) return 0;
  return std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0 ? 1 : 0;
}

FontCache& font_cache() {
  // The fonts stay loaded for the whole process and go with its display connection, so the
  // map is never destroyed: destroying it at exit would leave the fonts unreachable.
  static FontCache& cache = *new FontCache;
  return cache;
}

XFontStruct* load_font_cached(Display* display, const std::string& name) {
  const bool cached = caches_in_use();
  if (name.empty()) return nullptr;
  std::pair<Display*, std::string> key{display, name};
  if (cached) {
    if (auto it = font_cache().find(key); it != font_cache().end()) return it->second;
  }
  XFontStruct* font = XLoadQueryFont(display, name.c_str());
  if (font != nullptr && cached) font_cache()[std::move(key)] = font;
  return font;
}

int text_width_cached(XFontStruct* font, std::string_view text) {
  const bool cached = caches_in_use();
  if (font == nullptr) return 8 * static_cast<int>(text.size());
  if (!cached) return raw_text_width(font, text);
  static std::unordered_map<std::string, int> widths;
  std::string key = std::to_string(font->fid);
  key.push_back('\0');
  key.append(text);
  if (auto it = widths.find(key); it != widths.end()) return it->second;
  const int width = raw_text_width(font, text);
  if (widths.size() > kMaxCachedWidths) widths.clear();
  widths.emplace(std::move(key), width);
  return width;
}

std::uint32_t alloc_color_cached(Display* display, int screen, int r, int g, int b) {
  using Key = std::tuple<Display*, int, std::uint32_t>;
  static std::map<Key, std::uint32_t> pixels;
  const bool cached = caches_in_use();
  const std::uint32_t packed =
      std::uint32_t(r & 255) << 16 | std::uint32_t(g & 255) << 8 | std::uint32_t(b & 255);
  const Key key{display, screen, packed};
  if (cached) {
    if (auto it = pixels.find(key); it != pixels.end()) return it->second;
  }
  // Channels are widened by 256, not 257: the display keeps the high byte either way.
  XColor request{};
  request.red = static_cast<unsigned short>((static_cast<unsigned>(r) << 8) & 0xFFFF);
  request.green = static_cast<unsigned short>((static_cast<unsigned>(g) << 8) & 0xFFFF);
  request.blue = static_cast<unsigned short>((static_cast<unsigned>(b) << 8) & 0xFFFF);
  request.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(display, WFXDefaultColormap(display, screen), &request))
    return static_cast<std::uint32_t>(WFXBlackPixel(display, screen));
  const auto pixel = static_cast<std::uint32_t>(request.pixel);
  if (cached) pixels[key] = pixel;
  return pixel;
}

}  // namespace xf
