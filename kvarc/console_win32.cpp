#include "kvarc/console.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace kvarc {

void use_binary_console() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace kvarc
