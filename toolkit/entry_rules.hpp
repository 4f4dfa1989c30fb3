#pragma once
// The entry's rules as functions of its state and a font: positions, scrolling, the pointer
// and the keyboard. The members of GtkEntry apply them with the entry's own style.
#include "toolkit/widget_metrics.hpp"
#include "toolkit/widgets.hpp"

#include <string_view>

// Inner inset of the text: 8, or the design inset while the rounded look is on.
int entry_inset();

// Width the text scrolls within.
int entry_view_width(const GtkEntry& entry);

// Where byte 0 is drawn before scrolling, alignment included.
int entry_text_left(const GtkEntry& entry, const TextMetrics& metrics);

// Width of the first n bytes; 0 for n <= 0. Always of the real bytes, also for passwords.
int entry_char_x(const GtkEntry& entry, const TextMetrics& metrics, int n);

// The caret index nearest the window x; a tie keeps the smaller index.
int entry_nearest_caret(const GtkEntry& entry, const TextMetrics& metrics, int x);

void entry_ensure_cursor_visible(GtkEntry& entry, const TextMetrics& metrics);

int entry_press(GtkEntry& entry, const TextMetrics& metrics, int x, int y, int button);
bool entry_motion(GtkEntry& entry, const TextMetrics& metrics, int x);
bool entry_key(GtkEntry& entry, const TextMetrics& metrics, KeySym keysym, const char* text);
void entry_set_text(GtkEntry& entry, const TextMetrics& metrics, std::string_view value);
// Pasted text goes in as typed text does: false unless the entry is focused, sensitive and
// editable; otherwise, unless nothing of it is left, the selection goes, the bytes that typing
// accepts go in at the cursor, and `changed` runs.
bool entry_paste(GtkEntry& entry, const TextMetrics& metrics, std::string_view value);
