#pragma once

namespace kvarcwrap {

// While one lives, an interruption (Ctrl-C, a request to terminate, a closed terminal) does not
// end the process at once: it is recorded, the program running for the caller is ended by it
// too, and the caller sees interrupted() and unwinds, removing what it made. When the hold ends,
// the process ends the way the interruption asks: killed by the same signal on POSIX, with
// STATUS_CONTROL_C_EXIT on Windows. A signal the process was started to ignore stays ignored.
class InterruptHold {
 public:
  InterruptHold();
  InterruptHold(const InterruptHold&) = delete;
  InterruptHold& operator=(const InterruptHold&) = delete;
  ~InterruptHold();
};

bool interrupted();

// The programs run from now on remove what was made: an interruption no longer ends them, so
// that the removal is complete when the process ends.
void cleanup_begins();

}  // namespace kvarcwrap
