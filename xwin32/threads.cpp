#include "xwin32/internal.hpp"

extern "C" {

int XInitThreads(void) { return 1; }

void XLockDisplay(Display*) { g_mu.lock(); }

void XUnlockDisplay(Display*) { g_mu.unlock(); }

}  // extern "C"
