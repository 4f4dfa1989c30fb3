#pragma once
// The one platform header the toolkit draws through: the system's Xlib, or on Windows the
// Xlib-compatible layer over Win32.
#if defined(_WIN32)
#include "xwin32/xwin32.h"
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif
