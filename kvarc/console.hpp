// kvarc/console.hpp: standard streams that print the same bytes on every platform.
#pragma once

namespace kvarc {

// Windows would turn "\n" into "\r\n" on standard output and standard error; elsewhere a no-op.
void use_binary_console();

}  // namespace kvarc
