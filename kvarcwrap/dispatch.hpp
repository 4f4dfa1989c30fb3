#pragma once

namespace kvarcwrap {

// The --kvarc commands; argv[0] is "--kvarc", argv[1] the command. Returns the exit status.
int main_dispatch(int argc, char** argv);

}  // namespace kvarcwrap
