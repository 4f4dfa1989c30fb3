#pragma once

#include <string>
#include <string_view>

namespace kvarcwrap {

// The text after the last path separator of `path`, or all of it when there is none. On Windows
// "\" and the ":" of a drive separate as well as "/".
std::string base_name(std::string_view path);

// True when `text` is at least as long as `suffix` and ends with it, compared exactly.
bool ends_with(std::string_view text, std::string_view suffix);

// Only the ASCII letters A to Z change.
std::string lower_ascii(std::string_view text);

inline constexpr std::string_view kKvarcSuffix = ".kvarc";

// A name that ends with kKvarcSuffix in any letter case; the suffix alone counts.
bool is_kvarc_name(std::string_view name);

bool has_separator(std::string_view path);

// A name read from an archive as it may reach a terminal: C0 controls, DEL and C1 controls
// (U+0080 to U+009F in UTF-8, or a byte 0x80 to 0x9F outside any UTF-8 sequence, which 8-bit
// terminals obey) become "\xNN" for each of their bytes; everything else is kept as it is.
std::string printable(std::string_view name);

// A program path that the process runner uses as it is: a name without a separator names a
// file in the current directory, so it gets a "./" in front instead of a search of PATH.
std::string program_path(const std::string& path);

}  // namespace kvarcwrap
