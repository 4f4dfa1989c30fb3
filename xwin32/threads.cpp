#include "xwin32/xwin32.h"

extern "C" int XInitThreads(void) { return 1; }
