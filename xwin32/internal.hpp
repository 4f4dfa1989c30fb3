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

// A DIB section's pixel words. GDI may still hold drawing into the section in its batch, so
// the words are handed out only after GdiFlush, and only through flushed().
class DibPixels {
 public:
  DibPixels() = default;
  explicit DibPixels(void* bits) : bits_(static_cast<std::uint32_t*>(bits)) {}
  explicit operator bool() const { return bits_ != nullptr; }
  std::uint32_t* flushed() const {
    GdiFlush();
    return bits_;
  }

 private:
  std::uint32_t* bits_ = nullptr;
};

// A window, pixmap or the root. Its id is its 1-based slot in g_drawables.
struct DrawableImpl {
  bool is_window = false;
  bool is_root = false;
  UniqueWindow hwnd;
  // The thread that created hwnd: Win32 lets only it change the window without waiting for it.
  DWORD thread = 0;
  // The window's own context (its class has CS_OWNDC); it lives as long as hwnd does.
  HDC screen_dc = nullptr;
  // Declared before hdc so that the context, which holds the bitmap selected, goes first.
  UniqueBitmap bitmap;
  UniqueDc hdc;
  // The layer font selected into hdc, null while the context's own is. Fonts stay selected
  // between calls: under Wine every selection looks up X resources anew, several microseconds.
  HFONT selected_font = nullptr;
  // width x height words 0x00RRGGBB, row 0 at the top, stride exactly width.
  DibPixels pixels;
  // What changed since the last present without GDI seeing it: direct pixel writes and new
  // buffers. GDI's own drawing is collected in the context's bounds rectangle.
  RECT unpresented{};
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
extern std::unique_ptr<_XDisplay> g_open_display;
extern std::vector<std::unique_ptr<DrawableImpl>> g_drawables;
extern std::vector<std::unique_ptr<_XGC>> g_gcs;
extern std::map<Font, FontImpl> g_fonts;
extern std::map<std::string, Atom, std::less<>> g_atoms;
extern std::map<Atom, std::string> g_atom_names;
// What XLookupString and XLookupKeysym answer for a key event, which XKeyEvent has no field for.
struct KeyRecord {
  KeySym keysym = NoSymbol;
  std::string text;  // UTF-8; empty for releases and for keys that type nothing
};
// Key event serial -> its record.
extern std::unordered_map<std::uint32_t, KeyRecord> g_key_records;
// The serials of the key events whose records g_key_records still holds, oldest first.
extern std::deque<std::uint32_t> g_key_serials;
// A client looks an event's record up right after taking the event from the queue, so the store
// keeps only the newest key events: without a bound it would grow with every key ever typed.
inline constexpr std::size_t kKeptKeyEvents = 1024;
extern unsigned long g_serial;
extern Atom g_next_atom;
extern Font g_next_font;
extern std::map<int, UniqueHandle> g_children;

// A window property as XChangeProperty left it: data holds nelements * format / 8 bytes.
struct PropertyValue {
  Atom type = 0;
  int format = 8;
  std::vector<unsigned char> data;
};
extern std::map<std::pair<Window, Atom>, PropertyValue> g_properties;

// Who owns a selection, and since when.
struct SelectionOwner {
  Window window = 0;
  Time since = 0;
};
extern std::map<Atom, SelectionOwner> g_selection_owners;

// The Win32 clipboard went to another owner: a window of ours that owned CLIPBOARD loses it.
void clipboard_taken(Window w);
// Properties and owners name windows of the display that is closing.
void forget_properties_and_selections();

// A change to a window asked for by a thread other than the window's own, waiting for that
// thread to carry it out.
struct WindowChange {
  DWORD thread;
  Window window;
  std::function<void(DrawableImpl&)> change;
};
extern std::deque<WindowChange> g_window_changes;

// The context XTextWidth measures with, its last font still selected.
struct MeasuringDc {
  UniqueDc dc;
  HFONT selected_font = nullptr;
};
extern MeasuringDc g_measuring;

inline constexpr wchar_t kWindowClass[] = L"WrenfoldXWin32";

// The record an id names, or null for 0 and ids beyond the slots.
DrawableImpl* find_drawable(XID id);

// Back buffers.
bool make_dib(DrawableImpl& drawable, int width, int height);
void resize_dib(DrawableImpl& drawable, int width, int height);
// The part of the width x height area at (x, y) that lies inside a buffer of buffer_width x
// buffer_height. X reads sizes as unsigned, so the area never reaches left of x or above y;
// the sums are made in 64 bits. Empty when nothing of the area lies inside.
RECT area_inside(int buffer_width, int buffer_height, int x, int y, unsigned width,
                 unsigned height);
// An outline's edge position moved, when it lies further out, to margin pixels outside a buffer
// of size limit: where a pen no wider than margin - 2 cannot reach into the buffer. The part of
// the shape inside the buffer stays the same, and GDI gets coordinates it can take.
int edge_near(long long position, int limit, int margin);
// Fills the part of the rectangle that lies inside the buffer.
void fill_pixels(DrawableImpl& drawable, int x, int y, unsigned width, unsigned height,
                 std::uint32_t pixel);
// Records pixels changed behind GDI's back, so that the next present copies them.
void mark_unpresented(DrawableImpl& drawable, const RECT& area);
void mark_all_unpresented(DrawableImpl& drawable);
// Copies to the window's client area the part of the buffer changed since the last present.
void present(DrawableImpl& drawable);

std::wstring widen(const char* text);

// Selects font (null: a stock font) into hdc unless selected already names it.
void select_font(HDC hdc, HFONT& selected, HFONT font);
// Selects a stock font wherever font is selected, so that it can be deleted.
void deselect_font(HFONT font);

// GDI colours are 0x00BBGGRR.
inline COLORREF to_colorref(unsigned long pixel) {
  return RGB((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
}

// Between drawing calls every context rests in one state: the DC pen and DC brush selected,
// no clipping, R2_COPYPEN, transparent text drawn from its baseline. Solid one-pixel lines and
// fills then need only a colour; GDI objects are made just for wide or dashed lines and clips.
void rest_context(HDC hdc);

// The GDI state of a GC set on a drawable's context for one drawing call. Destroying it brings
// the context back to rest and flushes GDI's batch, so that no drawing is left pending for a
// direct access to the pixels from another thread, whose GdiFlush reaches only its own batch;
// then the members delete the pen and region, which by that time are no longer selected. Fonts
// are the text calls' business (see DrawableImpl::selected_font).
struct Applied {
  UniquePen pen;        // a wide or dashed line's pen, null while the DC pen draws
  UniqueRegion region;  // null without clipping
  bool outline_only = false;
  int rop2 = R2_COPYPEN;
  // The PatBlt operation of the GC's raster function, for fills that SetROP2 does not reach.
  DWORD fill_rop = PATCOPY;
  COLORREF foreground = 0;
  int pen_width = 1;  // in pixels, 1 to 0xffff
  HDC hdc = nullptr;
  DrawableImpl* drawable = nullptr;  // whose context hdc is

  Applied() = default;
  Applied(Applied&& other) noexcept;
  Applied& operator=(Applied&&) = delete;
  ~Applied();
};

Applied apply_gc(DrawableImpl& drawable, const _XGC& gc, bool outline_only);

// A GC argument, or the display's default GC for null; null when neither is available.
GC gc_or_default(GC gc);
// The GDI font of the GC's font id; null when the id names no loaded font.
HFONT font_of(const _XGC& gc);

// Common shape of a drawing call: under the lock, with the drawable's context and the GC
// applied, run draw(hdc); 0 without a drawable context or GC, else 1.
template <class Draw>
int draw_with_gc(Drawable d, GC gc, bool outline_only, Draw draw) {
  std::lock_guard lock(g_mu);
  DrawableImpl* drawable = find_drawable(d);
  gc = gc_or_default(gc);
  if (!drawable || !drawable->hdc || !gc) return 0;
  const Applied applied = apply_gc(*drawable, *gc, outline_only);
  draw(applied);
  return 1;
}

// The two end points of an arc for Arc, Pie and Chord; angles in 1/64 degree, counter-clockwise
// from three o'clock.
void arc_points(int x, int y, unsigned width, unsigned height, int angle1, int angle2, POINT& start,
                POINT& end);

// Appends to the display's queue (drops it without a display) and returns the serial it got.
unsigned long enqueue(XEvent event);
// An event of the given type with every other field 0.
XEvent blank_event(int type);
// Dispatches the calling thread's window messages, after carrying out the changes other
// threads asked for its windows.
void pump_messages();
// Carries out the queued changes to the calling thread's windows, oldest first.
void run_window_changes();

LRESULT CALLBACK wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
std::uint32_t state_mask();
// The keysym of a virtual key, or 0 for keys the layer does not translate.
KeySym keysym_for(WPARAM virtual_key, LPARAM lparam);
