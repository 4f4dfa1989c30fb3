#include "kvarc/interrupt.hpp"

#include <mutex>

#include <windows.h>

namespace kvarc {
namespace {

// The handler runs on a thread of its own, so the path is guarded. Temporary files are opened
// with FILE_SHARE_DELETE, which lets the handler delete one that is still open.
std::mutex g_mutex;
std::wstring g_path;

// Ctrl-C, Ctrl-Break, a closed console, logoff and shutdown all end the run here. The default
// handler would end the process with status 0, as if it had succeeded; so the process ends
// here, at once, with the status Windows gives an interrupted program. Terminating rather than
// exiting: the other threads may hold the runtime's locks that an orderly exit would wait for.
BOOL WINAPI on_interrupt(DWORD) {
  {
    std::lock_guard lock(g_mutex);
    if (!g_path.empty()) DeleteFileW(g_path.c_str());
  }
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

}  // namespace

void handle_interruptions() {
  static const bool installed = SetConsoleCtrlHandler(on_interrupt, TRUE);
  (void)installed;
}

void remove_on_interrupt(const std::string& path) {
  handle_interruptions();
  std::lock_guard lock(g_mutex);
  g_path = wide(path);
}

void forget_on_interrupt() {
  std::lock_guard lock(g_mutex);
  g_path.clear();
}

}  // namespace kvarc
