#pragma once

#include <sys/types.h>

namespace kvarcwrap {

// The program that the process waits for now, 0 for none: an interruption is passed on to it,
// also one that came just before it was started.
void note_running_child(pid_t pid);

}  // namespace kvarcwrap
