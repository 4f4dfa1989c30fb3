#include <map>
#include <string_view>

#include "xwin32/internal.hpp"

namespace {

struct NamedColour {
  std::string_view name;
  unsigned long pixel;
};

constexpr NamedColour kNamedColours[] = {
    {"black", 0x000000}, {"white", 0xffffff},  {"red", 0xff0000},    {"green", 0x00ff00},
    {"blue", 0x0000ff},  {"yellow", 0xffff00}, {"cyan", 0x00ffff},   {"magenta", 0xff00ff},
    {"gray", 0x808080},  {"grey", 0x808080},   {"orange", 0xffa500}, {"purple", 0x800080},
};

// Built on first use; the initialisation of a local static is safe against concurrent callers.
const std::map<std::string_view, unsigned long>& named() {
  static const std::map<std::string_view, unsigned long> table = [] {
    std::map<std::string_view, unsigned long> built;
    for (const NamedColour& colour : kNamedColours) built.emplace(colour.name, colour.pixel);
    return built;
  }();
  return table;
}

// A channel byte b becomes the 16-bit value b b, so that 0xff is full intensity.
void set_channels(XColor& colour, unsigned long pixel) {
  colour.red = static_cast<unsigned short>(((pixel >> 16) & 0xff) * 257);
  colour.green = static_cast<unsigned short>(((pixel >> 8) & 0xff) * 257);
  colour.blue = static_cast<unsigned short>((pixel & 0xff) * 257);
}

}  // namespace

extern "C" {

// True colour: allocating is arithmetic on the high byte of each channel and never fails.
Status XAllocColor(Display*, Colormap, XColor* screen_in_out) {
  if (!screen_in_out) return 0;
  screen_in_out->pixel = static_cast<unsigned long>(screen_in_out->red >> 8) << 16 |
                         static_cast<unsigned long>(screen_in_out->green >> 8) << 8 |
                         static_cast<unsigned long>(screen_in_out->blue >> 8);
  return 1;
}

int XQueryColor(Display*, Colormap, XColor* def_in_out) {
  if (!def_in_out) return 0;
  set_channels(*def_in_out, def_in_out->pixel);
  return 1;
}

// Names are case-sensitive. Both records get the same colour, black when the name is unknown;
// their flags are left alone.
Status XAllocNamedColor(Display*, Colormap, const char* color_name, XColor* screen_def_return,
                        XColor* exact_def_return) {
  const auto entry = named().find(color_name ? std::string_view(color_name) : std::string_view());
  const bool found = entry != named().end();
  const unsigned long pixel = found ? entry->second : 0;
  for (XColor* colour : {screen_def_return, exact_def_return}) {
    if (!colour) continue;
    colour->pixel = pixel;
    set_channels(*colour, pixel);
  }
  return found ? 1 : 0;
}

}  // extern "C"
