#pragma once

#include <string>

namespace kvarcwrap {

// Converts between a .kvarc container and a .tar, .tar.gz, .tgz, .zip or .gz file through a
// private directory under /tmp, which is removed again on every path, an interruption
// included. Returns 0 on success, 1 when the input held links or special files, which are named
// and left out, 2 for a failure found here, otherwise the status of the external program that
// failed.
int cmd_convert(const std::string& in, const std::string& out);

// Removes a conversion directory; any path that is not one is left alone.
void rm_rf(const std::string& dir);

}  // namespace kvarcwrap
