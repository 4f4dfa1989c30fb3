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
  int index = 0;
  for (const WindowWidget& widget : kWindowWidgets) {
    if (!std::holds_alternative<GtkEntry**>(widget.global)) continue;
    const Box& box = widget.box;
    if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) return index;
    ++index;
  }
  return -1;
}

int next_tab_stop(int current, int count, bool backwards) {
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return backwards ? (current + count - 1) % count : (current + 1) % count;
}
