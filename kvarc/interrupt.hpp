// kvarc/interrupt.hpp: no temporary file outlives an interruption. One implementation per
// platform (interrupt_posix.cpp, interrupt_win32.cpp).
#pragma once

#include <string>

namespace kvarc {

// Installs the handlers, once, at the start of the program: an interruption at any time ends
// the process as interrupted (by the signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows),
// never with status 0.
void handle_interruptions();

// From now until forget_on_interrupt(), an interruption (Ctrl-C, a request to terminate, a
// closed terminal) removes `path` before the process ends the way the interruption asks. One
// path at a time: kvarc never has two temporary files open at once.
void remove_on_interrupt(const std::string& path);
void forget_on_interrupt();

}  // namespace kvarc
