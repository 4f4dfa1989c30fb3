#include <cstdlib>

#include "xwin32/internal.hpp"

namespace {

// Registration fails harmlessly when the class survives from an earlier display. Each window
// has a context of its own, fetched once: under Wine a GetDC and ReleaseDC around every flush
// cost more than copying a small widget.
void register_window_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_OWNDC;
  window_class.lpfnWndProc = wnd_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
}

}  // namespace

extern "C" {

Display* XOpenDisplay(const char*) {
  std::lock_guard lock(g_mu);
  if (g_open_display) return g_open_display.get();
  g_open_display = std::make_unique<_XDisplay>();

  // The root takes id 1 even when its buffer cannot be made.
  auto& root = *g_drawables.emplace_back(std::make_unique<DrawableImpl>());
  root.is_root = true;
  root.depth = 32;
  make_dib(root, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

  register_window_class();
  g_open_display->default_gc = XCreateGC(g_open_display.get(), 1, 0, nullptr);
  return g_open_display.get();
}

// Atoms, the key store, the child registry and the counters outlive the display.
int XCloseDisplay(Display*) {
  std::lock_guard lock(g_mu);
  // Windows first, while every record is still in place for the messages DestroyWindow sends.
  for (auto& drawable : g_drawables) {
    drawable->screen_dc = nullptr;
    drawable->hwnd.reset();
  }
  g_drawables.clear();
  // Their ids name nothing now, or the next display's windows.
  g_window_changes.clear();
  forget_properties_and_selections();
  g_measuring = MeasuringDc{};
  g_fonts.clear();
  g_gcs.clear();
  g_open_display.reset();
  return 0;
}

int XFlush(Display*) {
  std::lock_guard lock(g_mu);
  if (g_open_display) ++g_open_display->request_count;
  for (const auto& drawable : g_drawables) {
    if (drawable->is_window && drawable->mapped) present(*drawable);
  }
  GdiFlush();
  return 0;
}

unsigned long XNextRequest(Display* display) {
  if (!display) return 0;
  return ++display->request_count;
}

Bool XQueryExtension(Display*, const char*, int* major_opcode, int* first_event, int* first_error) {
  for (int* output : {major_opcode, first_event, first_error}) {
    if (output) *output = 0;
  }
  return False;
}

int XFree(void* data) {
  std::free(data);
  return 1;
}

int WFXDefaultScreen(Display*) { return 0; }

Window WFXRootWindow(Display*, int) { return 1; }

unsigned long WFXBlackPixel(Display*, int) { return 0x000000; }

unsigned long WFXWhitePixel(Display*, int) { return 0xffffff; }

int WFXDefaultDepth(Display*, int) { return 32; }

Visual* WFXDefaultVisual(Display* display, int) { return display ? &display->visual : nullptr; }

GC WFXDefaultGC(Display* display, int) { return display ? display->default_gc : nullptr; }

Colormap WFXDefaultColormap(Display*, int) { return 1; }

int WFXDisplayWidth(Display*, int) { return GetSystemMetrics(SM_CXSCREEN); }

int WFXDisplayHeight(Display*, int) { return GetSystemMetrics(SM_CYSCREEN); }

}  // extern "C"
