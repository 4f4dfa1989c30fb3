#include "app/main_window.hpp"

#include "app/window.hpp"
#include "app/window_actions.hpp"
#include "app/window_clipboard.hpp"
#include "runtime/theme.hpp"
#include "toolkit/retained.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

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

// Binds a new widget to the window and gives it its fixed box.
template <typename Widget>
Widget* place(Widget* w, int x0, int y0, int x1, int y1) {
  w->display = g_display;
  w->screen = WFXDefaultScreen(g_display);
  w->window = g_window;
  w->gc = g_gc;
  w->styles = g_styles;
  w->x0 = x0;
  w->y0 = y0;
  w->x1 = x1;
  w->y1 = y1;
  return w;
}

GtkLabel* make_label(const char* text, int y, int width) {
  GtkLabel* label = place(new GtkLabel, 20, y, 20 + width, y + 22);
  label->text = text;
  if (g_theme != nullptr) label->selection_bg = theme_colour(kSurface);
  return label;
}

GtkEntry* make_entry(const char* placeholder, int y) {
  GtkEntry* entry = place(new GtkEntry, 145, y, 740, y + 32);
  entry->placeholder = placeholder;
  entry->set_text("");
  if (g_theme != nullptr) entry->bg = theme_colour(kSurface);
  return entry;
}

// The status and summary lines show results, file names among them: their text is drawn as it
// is, without mnemonic marks, and never past the label's box.
GtkLabel* make_result_label(int y) {
  GtkLabel* label = make_label("", y, 720);
  label->use_underline = false;
  label->ellipsize = true;
  return label;
}

GtkButton* make_button(const char* text, int x, int width) {
  GtkButton* button = place(new GtkButton, x, 172, x + width, 206);
  button->text = text;
  return button;
}

void build_widgets() {
  g_file_label = make_label("File:", 17, 115);
  g_bytes_label = make_label("Bytes:", 57, 115);
  g_offset_label = make_label("Offset:", 97, 115);
  g_width_label = make_label("Width:", 137, 115);
  g_file_entry = make_entry("file to dump (required, nothing read yet)", 12);
  g_bytes_entry = make_entry("bytes to show, 0 to 65536 (empty = 4096)", 52);
  g_offset_entry = make_entry("start offset, 0 to 1073741824 (empty = 0)", 92);
  g_width_entry = make_entry("bytes per row, 4 to 64 (empty = 16)", 132);
  g_focused_entry = g_file_entry;
  g_dump_button = make_button("Dump file", 20, 140);
  g_selftest_button = make_button("Run selftest", 170, 140);
  g_mock_button = make_button("Show example data", 320, 190);

  g_nocolor_check = place(new GtkCheckButton, 545, 172, 740, 206);
  g_nocolor_check->text = "No colour";
  g_nocolor_check->indicator_position = 0;
  g_nocolor_check->set_active(true);
  if (g_theme != nullptr) g_nocolor_check->box_fill = theme_colour(kSurface);

  g_status_label = make_result_label(214);

  g_view = place(new GtkTextView, 20, 242, 740, 512);
  g_view->editable = false;
  g_view->max_length = 0;
  g_view->set_text(kViewGreeting);
  if (g_theme != nullptr) g_view->bg = theme_colour(kSurface);

  g_summary_label = make_result_label(520);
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
  for (GtkEntry* entry : {g_file_entry, g_bytes_entry, g_offset_entry, g_width_entry})
    entry->activate = dump_and_redraw;
}

}  // namespace

void draw_all() {
  XClearWindow(g_display, g_window);
  g_file_label->draw();
  g_bytes_label->draw();
  g_offset_label->draw();
  g_width_label->draw();
  g_file_entry->draw();
  g_bytes_entry->draw();
  g_offset_entry->draw();
  g_width_entry->draw();
  g_dump_button->draw();
  g_selftest_button->draw();
  g_mock_button->draw();
  g_nocolor_check->draw();
  XClearArea(g_display, g_window, 20, 214, 720, 22, False);
  g_status_label->draw();
  g_view->draw();
  XClearArea(g_display, g_window, 20, 520, 720, 22, False);
  g_summary_label->draw();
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
