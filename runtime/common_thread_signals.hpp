#pragma once
#include <atomic>
#include <cstdint>

// The self-pipe that wakes the background thread: read end, write end; -1 while there is none.
extern int g_wf_wait[2];

// Raised to 1 by the SIGINT and SIGTERM handlers.
extern std::atomic<int> g_wf_stop;
static_assert(std::atomic<int>::is_always_lock_free, "g_wf_stop is set from a signal handler");

// Creates the self-pipe and stores its ends in g_wf_wait; on failure both stay -1.
bool wf_create_wait_pipe();

// Both signals raise g_wf_stop and write one byte to the self-pipe, which is never read, so
// every later wait returns at once.
void wf_install_stop_handlers();

// Returns when the self-pipe becomes readable or `timeout_ms` have passed. Without a pipe it
// sleeps for the whole timeout.
void wf_wait_for_wake(std::int32_t timeout_ms);
