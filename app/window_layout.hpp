#pragma once
// The window's widgets in their fixed order, each with its fixed box. The construction, the
// redraw and every chain of event offers walk this one table, so a widget is added in one row.
// Nothing follows the window's size.
#include "app/main_window.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <variant>

// A box in window pixels; x1 and y1 are its right and bottom edges, which belong to it.
struct Box {
  int x0, y0, x1, y1;
  constexpr int width() const { return x1 - x0; }
  constexpr int height() const { return y1 - y0; }
};

// The global a widget lives in, by its class: the table is laid down before the widgets exist.
using WidgetGlobal =
    std::variant<GtkLabel**, GtkEntry**, GtkButton**, GtkCheckButton**, GtkTextView**>;

struct WindowWidget {
  WidgetGlobal global;
  Box box;
  bool result_line = false;  // shows results; its band is cleared before it is drawn
};

inline constexpr WindowWidget kWindowWidgets[] = {
    {&g_file_label, {20, 17, 135, 39}},
    {&g_bytes_label, {20, 57, 135, 79}},
    {&g_offset_label, {20, 97, 135, 119}},
    {&g_width_label, {20, 137, 135, 159}},
    {&g_file_entry, {145, 12, 740, 44}},
    {&g_bytes_entry, {145, 52, 740, 84}},
    {&g_offset_entry, {145, 92, 740, 124}},
    {&g_width_entry, {145, 132, 740, 164}},
    {&g_dump_button, {20, 172, 160, 206}},
    {&g_selftest_button, {170, 172, 310, 206}},
    {&g_mock_button, {320, 172, 510, 206}},
    {&g_nocolor_check, {545, 172, 740, 206}},
    {&g_status_label, {20, 214, 740, 236}, true},
    {&g_view, {20, 242, 740, 512}},
    {&g_summary_label, {20, 520, 740, 542}, true},
};

constexpr bool boxes_overlap(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

constexpr bool no_boxes_overlap() {
  for (std::size_t i = 0; i < std::size(kWindowWidgets); ++i)
    for (std::size_t j = i + 1; j < std::size(kWindowWidgets); ++j)
      if (boxes_overlap(kWindowWidgets[i].box, kWindowWidgets[j].box)) return false;
  return true;
}

// A widget takes a press only inside its box, so with no two boxes sharing a pixel the order
// in which a press is offered decides nothing.
static_assert(no_boxes_overlap());

// The boxes of one class of widget, in the window's order.
template <typename Widget>
constexpr auto boxes_of() {
  constexpr auto of_class = [](const WindowWidget& w) {
    return std::holds_alternative<Widget**>(w.global);
  };
  constexpr auto count = static_cast<std::size_t>(std::ranges::count_if(kWindowWidgets, of_class));
  std::array<Box, count> boxes{};
  std::size_t n = 0;
  for (const WindowWidget& widget : kWindowWidgets)
    if (of_class(widget)) boxes[n++] = widget.box;
  return boxes;
}

inline constexpr std::size_t kEntryCount = boxes_of<GtkEntry>().size();

// The entries in the window's order, which is also the order of their focus bands.
std::array<GtkEntry*, kEntryCount> window_entries();

// The head every widget of the window begins with.
WidgetHead& widget_head(const WidgetGlobal& global);

// Labels never hold the focus; Tab walks through all other widgets but the text view, which
// lies below them all.
constexpr bool holds_focus(const WidgetGlobal& global) {
  return !std::holds_alternative<GtkLabel**>(global);
}
constexpr bool is_tab_stop(const WidgetGlobal& global) {
  return holds_focus(global) && !std::holds_alternative<GtkTextView**>(global);
}

// Which entry a press at (x, y) focuses, by index into window_entries(); -1 for none. The
// bands end one pixel inside each entry's right and bottom edges.
int focus_band(int x, int y);

// The focus order of Tab, by index into the tab stops (the four entries top to bottom, the
// buttons left to right, the check box): the stop after `current`, or before it when going
// backwards, wrapping around at both ends. A `current` outside the stops (no focus, or the
// text view, which lies below them all) starts from before the first or after the last.
int next_tab_stop(int current, int count, bool backwards);
