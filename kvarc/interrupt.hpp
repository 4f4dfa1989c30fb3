// kvarc/interrupt.hpp: no temporary file outlives an interruption. One implementation per
// platform (interrupt_posix.cpp, interrupt_win32.cpp).
#pragma once

#include <functional>
#include <string>

namespace kvarc {

// Installs the handlers, once, at the start of the program: an interruption at any time ends
// the process as interrupted (by the signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows),
// never with status 0.
void handle_interruptions();

// Runs `create`, which makes the file `path` and says whether it did (false: the name was
// taken); from then until forget_on_interrupt(path), an interruption (Ctrl-C, a request to
// terminate, a closed terminal) removes it before the process ends the way the interruption
// asks. An interruption that comes while `create` runs waits for it, so no file is made that
// the interruption does not know of. Any number of threads may hold files at once; a path
// longer than the platform's longest is not removed.
bool create_removed_on_interrupt(const std::string& path, const std::function<bool()>& create);
void forget_on_interrupt(const std::string& path);

}  // namespace kvarc
