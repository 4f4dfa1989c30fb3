// kvarc/error.hpp: the one exception kvarc throws for a failure it reports and survives.
#pragma once

#include <stdexcept>
#include <string>

namespace kvarc {

// what() is the message without the "kvarc: " prefix, usually "NAME: reason".
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kvarc
