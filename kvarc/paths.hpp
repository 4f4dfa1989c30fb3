// kvarc/paths.hpp: which stored paths may be extracted, and how source names become stored
// paths.
#pragma once

#include <string>
#include <string_view>

namespace kvarc {

// Empty when `path` is a relative path of "/"-separated, non-empty components that stays
// inside the directory it is extracted to; otherwise the reason. With `windows_names`, also
// what Windows would read as something else: backslashes, drive letters and stream names
// (":"), the other characters Windows forbids, device names, and components ending in a dot
// or a space (Windows drops those, so "a." would land on "a").
std::string check_entry_path(std::string_view path, bool windows_names);

// The name a source is stored under: the last component of its absolute, normalised path
// (separators "/", and "\\" too with `windows_names`). Empty for a root such as "/" or "C:\\".
std::string top_name(std::string_view absolute_path, bool windows_names);

}  // namespace kvarc
