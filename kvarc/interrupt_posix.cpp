#include "kvarc/interrupt.hpp"

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace kvarc {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only what a signal handler may touch: fixed buffers and lock-free atomics. A slot goes
// free -> filling -> held by its creator; forgetting it passes through comparing, which only
// the thread that compares leaves; the handler takes a held or compared slot for good. The
// path is written only while filling, so no one reads it while it changes.
enum SlotState : int { kFree, kFilling, kHeld, kComparing, kRemoving };

struct Slot {
  std::atomic<int> state{kFree};
  char path[8192];
};

// More than the threads that ever write files at once (the writers, the thread that gives
// them work and create's archive).
constexpr std::size_t kSlots = 128;
Slot g_slots[kSlots];

// Creations under way, and whether an interruption has begun: it waits for the first to end,
// and no new one starts after it.
std::atomic<int> g_creating{0};
std::atomic<bool> g_interrupted{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void remove_slot(Slot& slot) {
  for (int state = slot.state.load(); state == kHeld || state == kComparing;
       state = slot.state.load()) {
    if (slot.state.compare_exchange_strong(state, kRemoving)) {
      unlink(slot.path);
      return;
    }
  }
}

extern "C" void on_interrupt(int signal_number) {
  g_interrupted.store(true);
  // The threads creating have the signals blocked, so this is none of them.
  while (g_creating.load() != 0) {
  }
  for (Slot& slot : g_slots) remove_slot(slot);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The interruption's signals held back from this thread while it creates and records a file,
// so the handler, which waits for creations to end, never runs on a thread that is in one.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Counts a creation until it ends, or waits for the end of the process when an interruption
// has begun: the handler, which waits for the creations under way, is about to end it.
class Creating {
 public:
  Creating() {
    g_creating.fetch_add(1);
    if (!g_interrupted.load()) return;
    g_creating.fetch_sub(1);
    for (;;) pause();
  }
  ~Creating() { g_creating.fetch_sub(1); }
  Creating(const Creating&) = delete;
  Creating& operator=(const Creating&) = delete;
};

// Runs while an interruption waits for it, so it never waits itself: with every slot taken
// (more files open at once than kvarc ever holds) the file is not removed.
void hold(const std::string& path) {
  for (Slot& slot : g_slots) {
    int state = kFree;
    if (!slot.state.compare_exchange_strong(state, kFilling)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(kHeld);
    return;
  }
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

bool create_removed_on_interrupt(const std::string& path, const std::function<bool()>& create) {
  handle_interruptions();
  const SignalsBlocked blocked;
  const Creating creating;
  if (!create()) return false;
  if (path.size() < sizeof Slot::path) hold(path);
  return true;
}

void forget_on_interrupt(const std::string& path) {
  for (Slot& slot : g_slots) {
    for (;;) {
      int state = kHeld;
      if (slot.state.compare_exchange_strong(state, kComparing)) {
        const bool same = std::strcmp(slot.path, path.c_str()) == 0;
        state = kComparing;
        // Failing means the handler took the slot: the process is ending.
        if (!slot.state.compare_exchange_strong(state, same ? kFree : kHeld) || same) return;
        break;
      }
      // Another thread is comparing this slot with its own path, and it may be ours: look
      // again once it is done, or a slot would be skipped and never given back.
      if (state != kComparing) break;
      std::this_thread::yield();
    }
  }
}

}  // namespace kvarc
