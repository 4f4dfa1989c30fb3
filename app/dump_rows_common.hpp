#pragma once
// Pieces shared by every instruction-set variant of the row formatter.
#include "app/dump_rows.hpp"
#include "app/printable_runs.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace dump_rows_detail {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// "xx " for every byte value, padded to four bytes so one 32-bit store writes it.
struct HexTriples {
  std::array<std::array<char, 4>, 256> t{};
  constexpr HexTriples() {
    for (int b = 0; b < 256; ++b) t[b] = {kHexDigits[b >> 4], kHexDigits[b & 15], ' ', ' '};
  }
};
inline constexpr HexTriples kHexTriples;

struct CharColumn {
  std::array<char, 256> t{};
  constexpr CharColumn() {
    for (int b = 0; b < 256; ++b)
      t[b] = is_printable(static_cast<std::uint8_t>(b)) ? static_cast<char>(b) : '.';
  }
};
inline constexpr CharColumn kCharColumn;

inline int offset_digits(std::uint64_t v) {
  int digits = kOffsetMinDigits;
  while (digits < kOffsetMaxDigits && (v >> (4 * digits)) != 0) ++digits;
  return digits;
}

// The row offset as "%08zx  " prints it.
inline char* put_offset(char* p, std::uint64_t v) {
  const int digits = offset_digits(v);
  for (int i = digits - 1; i >= 0; --i, v >>= 4) p[i] = kHexDigits[v & 15];
  p[digits] = ' ';
  p[digits + 1] = ' ';
  return p + digits + 2;
}

inline char* put_hex_plain(char* p, const std::uint8_t* s, int n) {
  for (int i = 0; i < n; ++i, p += 3) std::memcpy(p, kHexTriples.t[s[i]].data(), 4);
  return p;
}

inline char* put_chars_plain(char* p, const std::uint8_t* s, int n) {
  for (int i = 0; i < n; ++i) p[i] = kCharColumn.t[s[i]];
  return p + n;
}

// Missing columns of a short last row, and the gap after the eighth column.
inline char* put_hex_padding(char* p, int have, int width) {
  for (int c = have; c < width; ++c) {
    std::memcpy(p, "   ", 3);
    p += 3;
    if (c == 7) *p++ = ' ';
  }
  return p;
}

inline char* put_bar_open(char* p) {
  std::memcpy(p, " |", 2);
  return p + 2;
}

inline char* put_bar_close(char* p) {
  std::memcpy(p, "|\n", 2);
  return p + 2;
}

}  // namespace dump_rows_detail
