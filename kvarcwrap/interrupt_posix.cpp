/*
 * Records the first interrupting signal and passes it on to the running child. The handler and
 * note_running_child share g_signal, g_child and g_pass_on, while interrupted() lets ordinary code
 * see the record. The destructor of InterruptHold restores the earlier handlers and then ends the
 * process by the recorded signal.
 */
#include "kvarcwrap/interrupt.hpp"

#include "kvarcwrap/interrupt_posix.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kvarcwrap {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only what a signal handler may touch: lock-free atomics.
std::atomic<int> g_signal{0};
std::atomic<pid_t> g_child{0};
std::atomic<bool> g_pass_on{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

struct sigaction g_previous[std::size(kSignals)];

void pass_on(pid_t child) {
  const int signal_number = g_signal.load();
  // A pid of 0 would make kill() signal the whole process group, this process included.
  if (child > 0 && signal_number != 0 && g_pass_on.load()) ::kill(child, signal_number);
}

extern "C" void on_interrupt(int signal_number) {
  int none = 0;
  // Only the first signal is kept: SIGTERM after SIGINT leaves SIGINT recorded, and SIGINT is what
  // the child gets again.
  g_signal.compare_exchange_strong(none, signal_number);
  pass_on(g_child.load());
}

[[noreturn]] void end_interrupted(int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  // Reached only if raise() returns; SIGINT, number 2, then gives 130.
  std::_Exit(128 + signal_number);
}

}  // namespace

InterruptHold::InterruptHold() {
  g_pass_on = true;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptHold::~InterruptHold() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_pass_on = false;
  // Checked after the handlers are gone, so that no interruption slips between check and end.
  if (const int signal_number = g_signal.load(); signal_number != 0) end_interrupted(signal_number);
}

bool interrupted() { return g_signal.load() != 0; }

void cleanup_begins() { g_pass_on = false; }

// The pid is stored before the check: a signal that came earlier is passed on here, a later one by
// the handler.
void note_running_child(pid_t pid) {
  g_child = pid;
  pass_on(pid);
}

}  // namespace kvarcwrap
