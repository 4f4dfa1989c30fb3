#include "app/window.hpp"

#include <cstdio>

// The window is not part of this build yet; it answers as a start-up without a display does.
int window_run() {
  std::fputs("byteowl: cannot open display\n", stderr);
  return 1;
}
