#include "kvarcwrap/dispatch.hpp"

#include <cstdio>

namespace kvarcwrap {

namespace {

constexpr const char* kUsage =
    "usage: --kvarc create <src> <archive.kvarc> [level 0-9] [ecc 0-7]\n"
    "       --kvarc list <archive.kvarc>\n"
    "       --kvarc extract <archive.kvarc> <destdir>\n"
    "       --kvarc test <archive.kvarc>\n"
    "       --kvarc ratio <archive.kvarc>\n"
    "       --kvarc convert <in> <out>   (.tar/.tar.gz/.tgz/.zip/.gz <-> .kvarc)\n";

}  // namespace

// The commands themselves are not built yet: every request is answered with the usage text.
int main_dispatch(int, char**) {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace kvarcwrap
