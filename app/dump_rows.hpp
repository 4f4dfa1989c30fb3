#pragma once
#include <cstddef>
#include <cstdint>

// A row's offset in lowercase hex: at least kOffsetMinDigits digits, more only as the value
// needs them, up to one for each nibble of 64 bits.
inline constexpr int kOffsetMinDigits = 8;
inline constexpr int kOffsetMaxDigits = 16;

// Upper bound of one row's text: the longest offset, the hex area, the character column.
constexpr std::size_t row_text_max(int width) {
  return kOffsetMaxDigits + 2 + 3 * static_cast<std::size_t>(width) + 1 + 2 +
         static_cast<std::size_t>(width) + 2;
}

// Room the kernels may write past the end of the text, with whole vector stores.
inline constexpr std::size_t kRowSlack = 64;

// Formats `n` bytes as rows of `width` (kDumpMinWidth to kDumpMaxWidth) starting at display
// offset `base`; only the last row may be short. `out` needs rows * row_text_max(width) +
// kRowSlack bytes. Returns the end of the text.
char* format_rows(char* out, const std::uint8_t* data, std::size_t n, std::uint64_t base,
                  int width);
