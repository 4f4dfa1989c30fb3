#pragma once
#include "platform/xlib.hpp"

#include <cstdint>
#include <string>

// Captures the window into a PNG at `path`. The window's own size is used; `width` and
// `height` only when its attributes cannot be read. Completely black captures are retried
// twice, 300 ms apart. No other thread may read from `display` during the call: one waiting
// for events there can take the error of a refused capture away from it.
bool wf_screenshot_window(Display* display, Window window, std::int32_t width, std::int32_t height,
                          const std::string& path, std::string& error_out);
