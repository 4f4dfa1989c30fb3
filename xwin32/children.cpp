#include "xwin32/internal.hpp"

extern "C" {

// The registry owns the handle from here on. A second handle for a registered id replaces the
// first, which is closed unless the caller passed the same handle again.
void wf_win32_register_child(int pid, void* handle) {
  std::lock_guard lock(g_mu);
  UniqueHandle& slot = g_children[pid];
  if (slot.get() == handle) return;
  slot.reset(handle);
}

// The id once the child has ended (its handle is then closed and the entry gone), 0 while it
// runs, -1 for unknown ids and unreadable exit codes.
int wf_win32_child_exited(int pid, int* status) {
  std::lock_guard lock(g_mu);
  const auto child = g_children.find(pid);
  if (child == g_children.end()) return -1;
  DWORD code = 0;
  if (!GetExitCodeProcess(child->second.get(), &code)) return -1;
  if (code == STILL_ACTIVE) return 0;
  if (status) *status = static_cast<int>(code & 0xff);
  g_children.erase(child);
  return pid;
}

// A registered child stays registered, so that polling reports its exit and closes the handle.
int wf_win32_kill_child(int pid) {
  std::lock_guard lock(g_mu);
  const auto child = g_children.find(pid);
  if (child != g_children.end()) return TerminateProcess(child->second.get(), 1) ? 0 : -1;
  const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
  if (!process) return -1;
  return TerminateProcess(process.get(), 1) ? 0 : -1;
}

}  // extern "C"
