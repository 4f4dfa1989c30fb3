#pragma once
// The layer's shared state and the helpers its files use among themselves. All of it is
// guarded by g_mu unless a comment says otherwise.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xwin32/win32_handles.hpp"
#include "xwin32/xwin32.h"

// A window, pixmap or the root. Its id is its 1-based slot in g_drawables.
struct DrawableImpl {
  bool is_window = false;
  bool is_root = false;
  UniqueWindow hwnd;
  // Declared before hdc so that the context, which holds the bitmap selected, goes first.
  UniqueBitmap bitmap;
  UniqueDc hdc;
  // width x height words 0x00RRGGBB, row 0 at the top, stride exactly width.
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int depth = 0;
  std::uint32_t background = 0;
  std::uint32_t event_mask = 0;
  Atom wm_protocol = 0;
  bool mapped = false;
};

struct _XDisplay {
  // The display is its own visual: XGetWindowAttributes and WFXDefaultVisual hand this out.
  Visual visual{33, TrueColor, 0xff0000, 0x00ff00, 0x0000ff, 8, 256};
  GC default_gc = nullptr;
  // Atomic because XNextRequest reads and bumps it without the lock.
  std::atomic<unsigned long> request_count{0};
  std::deque<XEvent> queue;  // oldest first
};

struct _XGC {
  unsigned long foreground = 0;
  unsigned long background = 0xffffff;
  int line_width = 1;
  int line_style = LineSolid;
  int cap_style = CapButt;
  int join_style = JoinMiter;
  int function = GXcopy;
  int arc_mode = ArcPieSlice;
  Font font = 0;
  Pixmap clip_mask = 0;
  int clip_x_origin = 0;
  int clip_y_origin = 0;
  std::vector<XRectangle> clip_rects;
  bool has_clip_rects = false;
};

struct FontImpl {
  UniqueFont hfont;
  std::unique_ptr<XFontStruct> info;
};

extern std::recursive_mutex g_mu;
extern std::unique_ptr<_XDisplay> g_display;
extern std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
extern std::vector<std::unique_ptr<_XGC>> g_gcs;
extern std::map<Font, FontImpl> g_fonts;
extern std::map<std::string, Atom, std::less<>> g_atoms;
extern std::map<Atom, std::string> g_atom_names;
// Key event serial -> typed text; serial + 0x80000000 -> keysym in decimal.
extern std::unordered_map<std::uint32_t, std::string> g_key_text;
extern unsigned long g_serial;
extern Atom g_next_atom;
extern Font g_next_font;
extern std::map<int, HANDLE> g_children;

inline constexpr wchar_t kWindowClass[] = L"WrenfoldXWin32";

// The record an id names, or null for 0 and ids beyond the slots.
DrawableImpl* find_drawable(XID id);

// Back buffers.
bool make_dib(DrawableImpl& drawable, int width, int height);
void resize_dib(DrawableImpl& drawable, int width, int height);
// Fills the part of the rectangle that lies inside the buffer.
void fill_pixels(DrawableImpl& drawable, int x, int y, int width, int height, std::uint32_t pixel);
// Copies the whole buffer to the window's client area.
void present(const DrawableImpl& drawable);

std::wstring widen(const char* text);

// Appends to the display's queue (drops it without a display) and returns the serial it got.
unsigned long enqueue(XEvent event);
// An event of the given type with every other field 0.
XEvent blank_event(int type);
void pump_messages();

LRESULT CALLBACK wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
std::uint32_t state_mask();
// The keysym of a virtual key, or 0 for keys the layer does not translate.
KeySym keysym_for(WPARAM virtual_key, LPARAM lparam);
