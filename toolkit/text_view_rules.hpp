#pragma once
// The text view's rules as functions of its state and a font: metrics, the caret, scrolling,
// the pointer and the keyboard. The members of GtkTextView apply them with the view's style.
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <vector>

int text_view_line_height(const TextMetrics& metrics);
int text_view_ascent(const TextMetrics& metrics);

// Width lines wrap at; 0 when the view does not wrap.
int text_view_wrap_width(const GtkTextView& view);

int text_view_visible_rows(const GtkTextView& view, const TextMetrics& metrics);

// Left of a display line, alignment included.
int text_view_line_x(const GtkTextView& view, const TextMetrics& metrics, DisplayLine line);

// The display lines of the view's text, rebuilt only when the text, the wrap width or the
// measure changed since the last call.
const std::vector<DisplayLine>& text_view_lines(const GtkTextView& view,
                                                const TextMetrics& metrics);

void text_view_ensure_cursor_visible(GtkTextView& view, const TextMetrics& metrics);
bool text_view_press(GtkTextView& view, const TextMetrics& metrics, int x, int y, int button);
// While a drag selection goes on, the caret follows the pointer. Past the top or bottom row it
// goes one row beyond, so each motion there scrolls by one row.
bool text_view_motion(GtkTextView& view, const TextMetrics& metrics, int x, int y);
// Display lines one wheel notch scrolls by.
inline constexpr int kWheelLines = 3;
// A wheel notch over the visible, sensitive view: `top_row` moves kWheelLines up or down, no
// further than a page key would take it.
bool text_view_scroll(GtkTextView& view, const TextMetrics& metrics, int x, int y, int button);
bool text_view_key(GtkTextView& view, const TextMetrics& metrics, KeySym keysym, const char* text);
// The keys as text_view_key takes them, and a key that moves the caret ends the selection.
bool text_view_selection_key(GtkTextView& view, const TextMetrics& metrics, KeySym keysym,
                             const char* text);
