#include "kvarcwrap/interrupt.hpp"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace kvarcwrap {

namespace {

std::atomic<bool> g_interrupted{false};

// Runs on a thread of its own. Every program on the console gets the same event, so the one
// running for the conversion ends by itself and nothing needs passing on.
BOOL WINAPI on_console_event(DWORD event) {
  g_interrupted = true;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // For a closed console or an ended session, returning ends the process at once: wait for the
  // conversion's thread to remove what it made and end the process itself.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

InterruptHold::InterruptHold() { SetConsoleCtrlHandler(on_console_event, TRUE); }

InterruptHold::~InterruptHold() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  // Checked after the handler is gone, so that no interruption slips between check and end.
  if (g_interrupted) {
    std::fflush(stdout);
    std::fflush(stderr);
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
}

bool interrupted() { return g_interrupted; }

// Nothing is passed on here (see on_console_event), so the clean-up has nothing to change.
void cleanup_begins() {}

}  // namespace kvarcwrap
