// <windows.h> first: the layer's header defines Xlib's mask names, which some Windows
// declarations use as plain identifiers.
#include <windows.h>

#include "app/console_hand_off.hpp"
#include "app/window_desktop.hpp"

#include <cstdio>

namespace {

// Only a console answers GetConsoleMode; a file, a pipe and the NUL device do not.
bool on_console(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

}  // namespace

void join_desktop(Display*, Window) {
  DWORD processes[2] = {};
  const ConsoleHandOff hand_off =
      console_hand_off(GetConsoleProcessList(processes, 2), on_console(STD_OUTPUT_HANDLE),
                       on_console(STD_ERROR_HANDLE));
  if (!hand_off.free_console) return;
  std::fflush(stdout);
  std::fflush(stderr);
  FreeConsole();
  // Binary mode, as everywhere else, so nothing about the bytes changes but their destination.
  if (hand_off.stdout_to_nul) std::freopen("NUL", "wb", stdout);
  if (hand_off.stderr_to_nul) std::freopen("NUL", "wb", stderr);
}
