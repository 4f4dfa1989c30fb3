#pragma once

#include <string>

namespace kvarcwrap {

// The archiver's path, first match: KVARC_BIN (set, non-empty, executable; used unchanged),
// "./kvarc-bin", "./kvarc", then "ENTRY/kvarc" for each non-empty entry of PATH. Empty when
// there is none.
std::string find_kvarc();

// Stores find_kvarc() in `out`: 0 when found, otherwise the not-found message and 2.
int need_kvarc(std::string& out);

// The five lines that tell where to get the archiver, on standard error.
void print_kvarc_not_found();

}  // namespace kvarcwrap
