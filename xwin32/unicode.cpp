#include "xwin32/internal.hpp"

std::wstring widen(const char* text) {
  if (!text) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units) != units) return {};
  wide.pop_back();  // the converted terminating NUL
  return wide;
}
