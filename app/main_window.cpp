#include "app/main_window.hpp"

#include "app/window.hpp"
#include "app/window_actions.hpp"
#include "app/window_clipboard.hpp"
#include "app/window_layout.hpp"
#include "runtime/theme.hpp"
#include "toolkit/retained.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

GtkLabel* g_file_label = nullptr;
GtkLabel* g_bytes_label = nullptr;
GtkLabel* g_offset_label = nullptr;
GtkLabel* g_width_label = nullptr;
GtkEntry* g_file_entry = nullptr;
GtkEntry* g_bytes_entry = nullptr;
GtkEntry* g_offset_entry = nullptr;
GtkEntry* g_width_entry = nullptr;
GtkButton* g_dump_button = nullptr;
GtkButton* g_selftest_button = nullptr;
GtkButton* g_mock_button = nullptr;
GtkCheckButton* g_nocolor_check = nullptr;
GtkLabel* g_status_label = nullptr;
GtkTextView* g_view = nullptr;
GtkLabel* g_summary_label = nullptr;
GtkEntry* g_focused_entry = nullptr;
const WfTheme* g_theme = nullptr;

namespace {

constexpr const char* kFontName = "-misc-fixed-medium-r-normal--13-*";
constexpr int kStyleRadius = 6;
constexpr int kStyleLineWidth = 1;

constexpr const char* kViewGreeting =
    "The quick brown fox jumps over the lazy dog.\nPack my box with five dozen liquor jugs.\n\n"
    "Type here: lines wrap at the window edge,\nthe arrow keys walk the cursor, and the\n"
    "view scrolls to keep the cursor in sight.";

Srgb theme_colour(WfSlot slot) { return wf_theme_srgb(*g_theme, slot); }

void add_styles(SStyle_Manager& styles) {
  if (g_theme != nullptr)
    styles.add_style_ex("default", theme_colour(kSurface), theme_colour(kBorder), theme_colour(kFg),
                        theme_colour(kFg), kStyleRadius, kStyleLineWidth, kFontName);
  else
    styles.add_style_ex("default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20},
                        kStyleRadius, kStyleLineWidth, kFontName);
  styles.add_style_ex("dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240},
                      kStyleRadius, kStyleLineWidth, kFontName);
  for (std::size_t i = 0; i < styles.items.size(); ++i) {
    if (styles.items[i].name == "default") {
      styles.default_index = static_cast<std::int32_t>(i);
      break;
    }
  }
}

// What every widget of a class starts with in this window, before its own content.
void start(GtkLabel& label, const WindowWidget& row) {
  label.text = "";
  // The status and summary lines show results, file names among them: their text is drawn as
  // it is, without mnemonic marks, and never past the label's box.
  if (row.result_line) {
    label.use_underline = false;
    label.ellipsize = true;
  }
  if (g_theme != nullptr) label.selection_bg = theme_colour(kSurface);
}
void start(GtkEntry& entry, const WindowWidget&) {
  entry.set_text("");
  if (g_theme != nullptr) entry.bg = theme_colour(kSurface);
}
void start(GtkButton&, const WindowWidget&) {}
void start(GtkCheckButton& check, const WindowWidget&) {
  if (g_theme != nullptr) check.box_fill = theme_colour(kSurface);
}
void start(GtkTextView& view, const WindowWidget&) {
  if (g_theme != nullptr) view.bg = theme_colour(kSurface);
}

// Creates the widget of a row, binds it to the window and gives it its box.
template <typename Widget>
void create(Widget*& global, const WindowWidget& row) {
  global = new Widget;
  Widget& w = *global;
  w.display = g_display;
  w.screen = WFXDefaultScreen(g_display);
  w.window = g_window;
  w.gc = g_gc;
  w.styles = g_styles;
  w.x0 = row.box.x0;
  w.y0 = row.box.y0;
  w.x1 = row.box.x1;
  w.y1 = row.box.y1;
  start(w, row);
}

void build_widgets() {
  for (const WindowWidget& row : kWindowWidgets)
    std::visit([&](auto* global) { create(*global, row); }, row.global);

  g_file_label->text = "File:";
  g_bytes_label->text = "Bytes:";
  g_offset_label->text = "Offset:";
  g_width_label->text = "Width:";
  g_file_entry->placeholder = "file to dump (required, nothing read yet)";
  g_bytes_entry->placeholder = "bytes to show, 0 to 65536 (empty = 4096)";
  g_offset_entry->placeholder = "start offset, 0 to 1073741824 (empty = 0)";
  g_width_entry->placeholder = "bytes per row, 4 to 64 (empty = 16)";
  g_focused_entry = g_file_entry;
  g_dump_button->text = "Dump file";
  g_selftest_button->text = "Run selftest";
  g_mock_button->text = "Show example data";

  g_nocolor_check->text = "No colour";
  g_nocolor_check->indicator_position = 0;
  g_nocolor_check->set_active(true);

  g_view->editable = false;
  g_view->max_length = 0;
  g_view->set_text(kViewGreeting);
}

void wire_callbacks() {
  const auto dump_and_redraw = [] {
    dump_action();
    draw_all();
  };
  g_dump_button->clicked = dump_and_redraw;
  g_selftest_button->clicked = [] {
    selftest_action();
    draw_all();
  };
  g_mock_button->clicked = [] {
    show_mock("mock data");
    draw_all();
  };
  for (GtkEntry* entry : window_entries()) entry->activate = dump_and_redraw;
}

}  // namespace

void draw_all() {
  XClearWindow(g_display, g_window);
  for (const WindowWidget& widget : kWindowWidgets) {
    const Box& box = widget.box;
    if (widget.result_line)
      XClearArea(g_display, g_window, box.x0, box.y0, static_cast<unsigned>(box.width()),
                 static_cast<unsigned>(box.height()), False);
    std::visit([](auto* global) { (*global)->draw(); }, widget.global);
  }
  XFlush(g_display);
  xf::retained_capture(g_display, g_window);
}

void build_main_window(SStyle_Manager& styles) {
  styles.display = g_display;
  styles.window = g_window;
  styles.screen = WFXDefaultScreen(g_display);
  styles.gc = g_gc;
  styles.default_index = 0;
  g_styles = &styles;
  add_styles(styles);
  build_widgets();
  wire_callbacks();
}

int gui_main() {
  // Lives for the whole window run; the widgets keep pointers to it.
  SStyle_Manager styles;
  build_main_window(styles);
  clipboard_bind();
  show_mock("mock data (launch)");
  draw_all();
  run_event_loop();
  close_window_display();
  return 0;
}
