#pragma once
// The subset of the Xlib client interface that byteowl uses, implemented over Win32.

#ifdef __cplusplus
extern "C" {
#endif

// Returns 1. The layer serialises every call with its own lock, so there is nothing to set up.
int XInitThreads(void);

#ifdef __cplusplus
}
#endif
