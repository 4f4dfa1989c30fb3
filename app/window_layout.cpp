#include "app/window_layout.hpp"

std::array<GtkEntry*, kEntryCount> window_entries() {
  std::array<GtkEntry*, kEntryCount> entries{};
  std::size_t n = 0;
  for (const WindowWidget& widget : kWindowWidgets)
    if (const auto* entry = std::get_if<GtkEntry**>(&widget.global)) entries[n++] = **entry;
  return entries;
}

WidgetHead& widget_head(const WidgetGlobal& global) {
  return std::visit([](auto* widget) -> WidgetHead& { return **widget; }, global);
}

int focus_band(int x, int y) {
  constexpr auto kBands = boxes_of<GtkEntry>();
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    const Box& band = kBands[i];
    if (x >= band.x0 && x < band.x1 && y >= band.y0 && y < band.y1) return static_cast<int>(i);
  }
  return -1;
}

int next_tab_stop(int current, int count, bool backwards) {
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return backwards ? (current + count - 1) % count : (current + 1) % count;
}
