#pragma once
// The main window: its connection, its widgets and its full redraw. Everything here belongs to
// the main thread; the widgets are created once and live until the process ends.
#include "platform/xlib.hpp"
#include "toolkit/style.hpp"
#include "toolkit/widgets.hpp"

extern Display* g_display;
extern Window g_window;
extern GC g_gc;
extern SStyle_Manager* g_styles;
extern Atom g_wm_delete_window;  // the close request's protocol atom

extern GtkLabel* g_file_label;
extern GtkLabel* g_bytes_label;
extern GtkLabel* g_offset_label;
extern GtkLabel* g_width_label;
extern GtkEntry* g_file_entry;
extern GtkEntry* g_bytes_entry;
extern GtkEntry* g_offset_entry;
extern GtkEntry* g_width_entry;
extern GtkButton* g_dump_button;
extern GtkButton* g_selftest_button;
extern GtkButton* g_mock_button;
extern GtkCheckButton* g_nocolor_check;
extern GtkLabel* g_status_label;
extern GtkTextView* g_view;
extern GtkLabel* g_summary_label;
// The entry that had the keyboard focus last, the file entry at first. Keys reach it only
// while it has the focus, which one widget at most has at a time (see set_focus).
extern GtkEntry* g_focused_entry;

// The window body after the start-up: builds the widgets, shows the example data and runs
// the event loop until the close request; returns 0.
int gui_main();

// Registers the two styles in `styles`, which must outlive the widgets, and creates every
// widget with its callbacks. Needs the open display, the window and its GC.
void build_main_window(SStyle_Manager& styles);

// Redraws every widget and keeps a copy of the frame for repainting exposed areas.
void draw_all();

// Offers a pointer press to the widgets and moves the keyboard focus; true when the window
// must be redrawn. A wheel notch scrolls the view under the pointer and moves no focus.
bool window_button_press(int x, int y, int button);

// Offers a key to the focused widget; a Tab it does not take moves the focus to the next tab
// stop, Shift+Tab to the one before. `state` is the key event's modifier mask. True when the
// window must be redrawn.
bool window_key_press(KeySym keysym, const char* text, unsigned state);

// Gives the keyboard focus to one of the window's widgets and takes it from all the others:
// only the focused widget takes keys and shows its focus mark.
void set_focus(WidgetHead& widget);

// Runs until the close request arrives; the caller closes the display.
void run_event_loop();

// The start-up before the widgets: the display, the window with its background, title, input
// and close protocol, mapped; the background thread when a screenshot was asked for. False,
// after the message, when the display cannot be opened.
bool open_main_window();

// Ends the connection after the close request. With the background thread running the
// connection stays open and locked instead, since that thread may still be about to use it;
// the process ends right afterwards and the server drops the connection then.
void close_window_display();
