#include "kvarc/interrupt.hpp"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace kvarc {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only what a signal handler may touch: a fixed buffer and a flag.
char g_path[8192];
volatile std::sig_atomic_t g_armed = 0;

extern "C" void on_interrupt(int signal_number) {
  if (g_armed) unlink(g_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void handle_interruptions() {
  static const bool installed = [] {
    for (int s : kSignals) {
      struct sigaction old {};
      sigaction(s, nullptr, &old);
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = on_interrupt;
      sigemptyset(&action.sa_mask);
      sigaction(s, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

void remove_on_interrupt(const std::string& path) {
  handle_interruptions();
  g_armed = 0;
  if (path.size() >= sizeof g_path) return;
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  g_armed = 1;
}

void forget_on_interrupt() { g_armed = 0; }

}  // namespace kvarc
