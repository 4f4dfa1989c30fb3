#pragma once
// The toolkit's widgets: push button, label, check button, one-line entry and multi-line text
// view. Every widget starts with the same head; the event handlers only change state and say
// whether they consumed the event, and the window redraws all widgets afterwards.
//
// Theme colours of the defaults come from the active theme; the window's factories apply
// their own overrides on top after construction.
#include "platform/xlib.hpp"
#include "runtime/design.hpp"
#include "runtime/theme.hpp"
#include "toolkit/style.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Palette slot of the active theme, or `fallback` while no theme is chosen.
Srgb widget_theme_colour(WfSlot slot, Srgb fallback);

// The fields every widget begins with. Boxes are window pixels, x1 and y1 the right and
// bottom edges.
struct WidgetHead {
  Display* display = nullptr;
  std::int32_t screen = 0;
  Window window = 0;
  GC gc = nullptr;  // shared by all widgets of the window
  SStyle_Manager* styles = nullptr;
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::string type_name;
  std::string text;
  std::string style_name;  // empty: the registry's default style
  bool visible = true;
  bool sensitive = true;
  bool has_focus = false;

  WidgetHead(std::string class_name, std::string initial_text)
      : type_name(std::move(class_name)), text(std::move(initial_text)) {}

  std::int32_t width() const { return x1 - x0; }
  std::int32_t height() const { return y1 - y0; }

  // The box with its right and bottom edges, minus the corners while the rounded look is on.
  bool contains(int x, int y) const;

  // A private copy of the widget's style; the empty fallback style without a registry.
  SStyle resolved_style() const;
};

// Key symbols the widgets react to.
inline constexpr KeySym kKeyReturn = 0xFF0D;
inline constexpr KeySym kKeyKpEnter = 0xFF8D;
inline constexpr KeySym kKeySpace = 0x20;
inline constexpr KeySym kKeyTab = 0xFF09;
inline constexpr KeySym kKeyLeftTab = 0xFE20;  // Shift+Tab
inline constexpr KeySym kKeyBackSpace = 0xFF08;
inline constexpr KeySym kKeyDelete = 0xFFFF;
inline constexpr KeySym kKeyHome = 0xFF50;
inline constexpr KeySym kKeyLeft = 0xFF51;
inline constexpr KeySym kKeyUp = 0xFF52;
inline constexpr KeySym kKeyRight = 0xFF53;
inline constexpr KeySym kKeyDown = 0xFF54;
inline constexpr KeySym kKeyPageUp = 0xFF55;
inline constexpr KeySym kKeyPageDown = 0xFF56;
inline constexpr KeySym kKeyEnd = 0xFF57;

// The pointer buttons a wheel notch arrives as.
inline constexpr int kWheelUpButton = 4;
inline constexpr int kWheelDownButton = 5;

struct GtkButton : WidgetHead {
  bool pressed = false;  // a primary press inside has not been released yet
  bool is_default = false;
  std::int32_t response_id = 0;
  Srgb insensitive_fg{140, 140, 140};
  std::function<void()> clicked;
  bool response_pending = false;
  std::int32_t response = 0;

  GtkButton() : WidgetHead("GtkButton", "Button") {}

  void draw();
  bool on_button_press(int x, int y, int button);
  bool on_button_release(int x, int y, int button);
  bool on_key(KeySym keysym, const char* text = nullptr);
  // Stores the response and runs `clicked`, as a release inside or a key does.
  void activate();
};

struct GtkLabel : WidgetHead {
  double xalign = 0.0;
  double yalign = 0.5;
  bool wrap = false;
  bool selectable = false;
  bool use_underline = true;  // "&" marks are removed for display
  bool ellipsize = false;     // a line wider than the box is cut to fit and ends in "..."
  std::int32_t selection_start = -1;
  std::int32_t selection_end = -1;
  Srgb insensitive_fg = widget_theme_colour(kMuted, {140, 140, 140});
  Srgb selection_bg{160, 190, 230};

  GtkLabel() : WidgetHead("GtkLabel", "Label") {}

  void draw();
  std::vector<std::string> wrap_lines(const SStyle& style) const;
  // Replaces the text and drops the selection.
  void set_text(std::string value);
};

struct GtkCheckButton : WidgetHead {
  bool pressed = false;
  bool active = false;
  bool inconsistent = false;            // a dash instead of the tick; every toggle clears it
  std::int32_t indicator_position = 0;  // 1: box at the right end, text at the left
  Srgb insensitive_fg{140, 140, 140};
  Srgb box_fill{255, 255, 255};
  std::function<void()> changed;      // after every toggle
  std::function<void(bool)> toggled;  // every toggle, and set_active when it changes

  GtkCheckButton() : WidgetHead("GtkCheckButton", "Check me") {}

  void draw();
  // The creator's way to tick or untick: a change clears `inconsistent` and runs `toggled`;
  // setting the current value does nothing.
  void set_active(bool value);
};

// The check button's input rules. They are not members because the window's event loop
// applies them itself, in its own order among the other widgets.
//
// A primary press inside a visible, sensitive check button: focus and press; true.
bool check_button_press(GtkCheckButton& check, int x, int y, int button);
// True when the check button was pressed, so the release is its own; only a primary release
// clears `pressed`, and only one inside the visible box toggles.
bool check_button_release(GtkCheckButton& check, int x, int y, int button);
// Return or space while focused and sensitive toggles; true when it did.
bool check_button_key(GtkCheckButton& check, KeySym keysym);
// Clears `inconsistent`, inverts `active`, runs `toggled` with the new value, then `changed`.
void check_button_toggle(GtkCheckButton& check);

struct GtkEntry : WidgetHead {
  std::string placeholder = "Type here...";
  std::int32_t cursor = 11;     // byte index 0..length; the initial text has 11 bytes
  std::int32_t anchor = 11;     // other end of the selection; equal to cursor: none
  std::int32_t scroll = 0;      // pixels the text is shifted left by
  std::int32_t max_length = 0;  // 0 or less: unlimited
  bool editable = true;
  bool password = false;
  bool reveal = false;
  std::int32_t alignment = 0;  // 0 left, 1 centre, other positive values right
  std::int32_t case_mode = 0;  // 1 upper-cases a-z, 2 lower-cases A-Z
  bool digits_only = false;
  bool hide_selection = false;
  bool select_on_click = false;
  bool selecting = false;  // a drag selection; the window clears it on the primary release
  Srgb bg = widget_theme_colour(kBg, {255, 255, 255});
  Srgb insensitive_bg = widget_theme_colour(kSurface, {235, 235, 235});
  Srgb focus_border = widget_theme_colour(kAccent, {60, 120, 200});
  Srgb selection_bg = widget_theme_colour(kSelection, {180, 205, 245});
  Srgb placeholder_fg = widget_theme_colour(kMuted, {150, 150, 150});
  Srgb insensitive_fg = widget_theme_colour(kMuted, {140, 140, 140});
  Srgb cursor_fg = widget_theme_colour(kFg, {20, 20, 20});
  std::function<void()> changed;   // after every edit made by a key
  std::function<void()> activate;  // on Return

  GtkEntry() : WidgetHead("GtkEntry", "Sample text") {}

  void draw();
  int on_button_press(int x, int y, int button);  // non-zero: consumed
  bool on_motion(int x, int y);                   // true: redraw
  bool on_key(KeySym keysym, const char* text);   // text: the key's translation, or null
  void set_text(std::string_view value);
  void ensure_cursor_visible();
  int char_x(int n) const;
  // As typed text: the selection replaced, only printable ASCII kept; true when taken.
  bool paste(std::string_view value);
};

// A run of bytes of the text view's text shown on one row; newlines belong to no line.
struct DisplayLine {
  std::int32_t start = 0;
  std::int32_t length = 0;
  friend bool operator==(const DisplayLine&, const DisplayLine&) = default;
};

// The last display lines built, with everything they were built from. Only the text view
// reads it, and it never changes a result: a mismatch of any input rebuilds.
struct DisplayLineCache {
  std::string text;
  std::int32_t wrap_width = -1;  // 0: not wrapping
  std::uint64_t measure_key = 0;
  bool valid = false;
  std::vector<DisplayLine> lines;
};

struct GtkTextView : WidgetHead {
  std::int32_t cursor = 0;  // byte index 0..length
  bool show_cursor = true;
  std::int32_t top_row = 0;  // first display line shown
  bool editable = false;
  bool wrap = true;
  std::int32_t max_length = 0;  // 0 or less: unlimited
  std::int32_t alignment = 0;   // 0 left, 1 centre, other values right
  bool accepts_tab = true;
  bool accepts_return = true;
  std::int32_t pad = 6;  // inner inset; the rounded look may enlarge it
  Srgb bg = widget_theme_colour(kBg, {255, 255, 255});
  Srgb insensitive_bg = widget_theme_colour(kSurface, {235, 235, 235});
  Srgb focus_border = widget_theme_colour(kAccent, {60, 120, 200});
  Srgb insensitive_fg = widget_theme_colour(kMuted, {140, 140, 140});
  Srgb cursor_fg = widget_theme_colour(kFg, {20, 20, 20});
  std::function<void()> changed;  // after every edit made by a key
  // The other end of a drag selection; equal to cursor: none. Moving the caret ends it.
  std::int32_t anchor = 0;
  bool selecting = false;  // a drag selection; the window clears it on the primary release
  Srgb selection_bg = widget_theme_colour(kSelection, {180, 205, 245});

  GtkTextView() : WidgetHead("GtkTextView", "") {}

  void draw();
  void build_lines(std::vector<DisplayLine>& out) const;
  int visible_rows() const;
  int pad_px() const;
  void ensure_cursor_visible();
  bool on_button_press(int x, int y, int button);
  bool on_motion(int x, int y);  // true: redraw
  // A wheel notch over the view scrolls it; the caret and the focus stay where they are.
  bool on_scroll(int x, int y, int button);
  bool on_key(KeySym keysym, const char* text);
  // Replaces the text and shows it from the beginning.
  void set_text(std::string value);

  // Only the text view's own functions touch it.
  mutable DisplayLineCache line_cache;
};
