#include "kvarc/console.hpp"

namespace kvarc {

void use_binary_console() {}

}  // namespace kvarc
