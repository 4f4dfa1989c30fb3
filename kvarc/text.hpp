// kvarc/text.hpp: names as kvarc shows them. Every name kvarc prints, read from an archive or
// from the disk, passes through printable().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kvarc {

// The length of the valid UTF-8 sequence that starts at `at` (1 to 4), or 0 for a byte that
// starts none: a stray continuation byte, a truncated or overlong sequence, a surrogate, or a
// code point past U+10FFFF.
std::size_t utf8_sequence(std::string_view text, std::size_t at);

bool valid_utf8(std::string_view text);

// Text with every control character shown as \xNN, so a name cannot move the cursor or
// rewrite a terminal's screen: C0 controls and DEL, the C1 controls U+0080..U+009F written in
// UTF-8 (both bytes shown), and every byte that is not part of valid UTF-8, which an 8-bit
// terminal would read as a C1 control (0x9b is CSI).
std::string printable(std::string_view text);

}  // namespace kvarc
