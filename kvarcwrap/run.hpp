#pragma once

#include <string>
#include <vector>

namespace kvarcwrap {

// Starts `argv_list[0]` with the further entries as its arguments, each one argument and never
// through a shell, and waits for it. A name without a path separator is looked up on PATH.
// Returns the program's exit status, 128 + the signal number when a signal ended it, 127 when it
// could not be started (with a message on standard error) and 2 for an empty list.
int run_argv(const std::vector<std::string>& argv_list);

}  // namespace kvarcwrap
