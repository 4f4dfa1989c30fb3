#include "runtime/common_thread_signals.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

int g_wf_wait[2] = {-1, -1};
std::atomic<int> g_wf_stop{0};

namespace {

// Async-signal-safe: an atomic store and one write, with errno left as it was found.
extern "C" void wf_stop_handler(int) {
  const int saved_errno = errno;
  g_wf_stop.store(1);
  const int fd = g_wf_wait[1];
  if (fd >= 0) {
    const char one = 1;
#if defined(_WIN32)
    const int written = _write(fd, &one, 1);
#else
    const ssize_t written = write(fd, &one, 1);
#endif
    // A full pipe is already readable, so a lost byte changes nothing.
    static_cast<void>(written);
  }
  errno = saved_errno;
}

#if defined(_WIN32)
// Anonymous pipes cannot be polled on Windows: look for waiting bytes every 5 ms instead.
void wait_readable(int fd, std::int32_t timeout_ms) {
  const auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    DWORD available = 0;
    if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(5), deadline - now));
  }
}
#else
void wait_readable(int fd, std::int32_t timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  // An interruption returns early; the caller measures the time again.
  poll(&p, 1, timeout_ms);
}
#endif

}  // namespace

bool wf_create_wait_pipe() {
  int fds[2];
#if defined(_WIN32)
  if (_pipe(fds, 4096, _O_BINARY | _O_NOINHERIT) != 0) return false;
#else
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The handler must never block, even if signals keep arriving after the pipe is full.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
#endif
  g_wf_wait[0] = fds[0];
  g_wf_wait[1] = fds[1];
  return true;
}

void wf_install_stop_handlers() {
#if defined(_WIN32)
  std::signal(SIGTERM, wf_stop_handler);
  std::signal(SIGINT, wf_stop_handler);
#else
  struct sigaction action {};
  action.sa_handler = wf_stop_handler;
  sigemptyset(&action.sa_mask);
  // The main thread's blocking calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
#endif
}

void wf_wait_for_wake(std::int32_t timeout_ms) {
  if (g_wf_wait[0] >= 0) {
    wait_readable(g_wf_wait[0], timeout_ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
}
