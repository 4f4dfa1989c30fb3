#pragma once
// Shortening a label to a pixel width, ending it with "..." when that fits. Kept apart from
// any font so that it can be checked with any measure.
#include <string>
#include <string_view>

namespace xf {

// `width(s)` gives the pixel width of s. Bytes are dropped from the end one at a time, so a
// multi-byte character may be cut.
template <class Width>
std::string fit_text_by(std::string_view text, int max, const Width& width) {
  if (max <= 0) return {};
  if (width(text) <= max) return std::string(text);
  std::string s(text);
  if (width(std::string_view("...")) <= max) {
    while (!s.empty() && width(std::string_view(s + "...")) > max) s.pop_back();
    return s + "...";
  }
  while (!s.empty() && width(std::string_view(s)) > max) s.pop_back();
  return s;
}

}  // namespace xf
