#pragma once
#include <string_view>

// Creates the missing parent directories of `path`, one level at a time. Only "/" separates
// directories; a leading "/" alone creates nothing and a "." component is skipped. Failures are
// ignored: opening the file afterwards reports whatever is still missing.
void wf_create_parent_dirs(std::string_view path);
