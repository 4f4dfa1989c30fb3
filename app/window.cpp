#include "app/window.hpp"

#if defined(_WIN32)
#include <cstdio>

// The Windows window arrives with the layer's drawing calls; until then it answers as a
// start-up without a display does.
int window_run() {
  std::fputs("byteowl: cannot open display\n", stderr);
  return 1;
}
#endif
