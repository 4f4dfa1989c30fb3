#pragma once
#include "platform/xlib.hpp"

// Called once the window exists and before it is mapped: tells the desktop whose window it is.
// On Linux that is the window's class, which the desktop's menu entry and window managers'
// rules match, and the process and machine that own it. On Windows, which knows both by
// itself, a console that was opened for this process alone is given back, so a double-click
// leaves no idle console beside the window.
void join_desktop(Display* display, Window window);
