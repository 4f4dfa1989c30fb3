#pragma once

#include <string>

namespace kvarcwrap {

// The archiver's path, first match: KVARC_BIN (set, non-empty, executable; used unchanged),
// then "kvarc-bin" and "kvarc" ("kvarc-bin.exe" and "kvarc.exe" on Windows) in the directory of
// the running executable, then "ENTRY/kvarc" for each non-empty entry of PATH. The current
// directory is never searched. Empty when there is none.
std::string find_kvarc();

// The directory of the running executable as a UTF-8 path without a trailing separator (a
// drive's or the file system's root keeps its own); empty when the system does not tell.
std::string executable_dir();

// Stores find_kvarc() in `out`: 0 when found, otherwise the not-found message and 2.
int need_kvarc(std::string& out);

// The five lines that tell where to get the archiver, on standard error.
void print_kvarc_not_found();

}  // namespace kvarcwrap
