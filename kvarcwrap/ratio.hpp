#pragma once

#include <cstdio>
#include <string>

namespace kvarcwrap {

// The ratio report of one archive on standard output, messages on standard error. Returns 0, 2
// when the file cannot be opened, 3 when it is no readable version-5 container.
int cmd_ratio(const std::string& archive);

// The same report written to the given streams.
int ratio_report(const std::string& archive, std::FILE* out, std::FILE* err);

}  // namespace kvarcwrap
