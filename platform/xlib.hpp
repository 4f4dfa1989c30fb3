#pragma once
// The one platform header the runtime, the toolkit and the application draw through: the
// system's Xlib, or on Windows the Xlib-compatible layer over Win32. It sits below all three,
// so none of them has to reach into another's folder for it.
//
// The WFX accessors stand in for Xlib's display macros, which the layer cannot offer as
// macros over its own display record. On Windows the layer declares them; here they are thin
// inline functions over the macros, so code above it reads the same on both systems.
#if defined(_WIN32)
#include "xwin32/xwin32.h"
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>

inline int WFXDefaultScreen(Display* display) { return DefaultScreen(display); }
inline Window WFXRootWindow(Display* display, int screen) { return RootWindow(display, screen); }
inline unsigned long WFXBlackPixel(Display* display, int screen) {
  return BlackPixel(display, screen);
}
inline unsigned long WFXWhitePixel(Display* display, int screen) {
  return WhitePixel(display, screen);
}
inline int WFXDefaultDepth(Display* display, int screen) { return DefaultDepth(display, screen); }
inline Visual* WFXDefaultVisual(Display* display, int screen) {
  return DefaultVisual(display, screen);
}
inline GC WFXDefaultGC(Display* display, int screen) { return DefaultGC(display, screen); }
inline Colormap WFXDefaultColormap(Display* display, int screen) {
  return DefaultColormap(display, screen);
}
inline int WFXDisplayWidth(Display* display, int screen) { return DisplayWidth(display, screen); }
inline int WFXDisplayHeight(Display* display, int screen) { return DisplayHeight(display, screen); }
#endif
