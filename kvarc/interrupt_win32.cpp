#include "kvarc/interrupt.hpp"

#include <mutex>
#include <set>
#include <shared_mutex>

#include <windows.h>

namespace kvarc {
namespace {

// The handler runs on a thread of its own, so it may take locks. Creations hold `g_creations`
// shared and the handler takes it alone, so it waits for those under way and no new one starts
// after it. Temporary files are opened with FILE_SHARE_DELETE, which lets the handler delete
// one that is still open.
std::shared_mutex g_creations;
std::mutex g_mutex;
std::multiset<std::wstring> g_paths;

// Ctrl-C, Ctrl-Break, a closed console, logoff and shutdown all end the run here. The default
// handler would end the process with status 0, as if it had succeeded; so the process ends
// here, at once, with the status Windows gives an interrupted program. Terminating rather than
// exiting: the other threads may hold the runtime's locks that an orderly exit would wait for.
BOOL WINAPI on_interrupt(DWORD) {
  g_creations.lock();
  {
    std::lock_guard lock(g_mutex);
    for (const std::wstring& path : g_paths) DeleteFileW(path.c_str());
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

bool create_removed_on_interrupt(const std::string& path, const std::function<bool()>& create) {
  handle_interruptions();
  std::wstring name = wide(path);
  const std::shared_lock creating(g_creations);
  if (!create()) return false;
  std::lock_guard lock(g_mutex);
  g_paths.insert(std::move(name));
  return true;
}

void forget_on_interrupt(const std::string& path) {
  const std::wstring name = wide(path);
  std::lock_guard lock(g_mutex);
  if (const auto it = g_paths.find(name); it != g_paths.end()) g_paths.erase(it);
}

}  // namespace kvarc
