#include "toolkit/selection_text.hpp"

#include <algorithm>
#include <cstdint>

namespace {

// The positions may be stale after the text was replaced directly: clamp before cutting.
std::string between(std::string_view text, int a, int b) {
  const int length = static_cast<int>(text.size());
  const int from = std::clamp(std::min(a, b), 0, length);
  const int to = std::clamp(std::max(a, b), 0, length);
  return std::string(text.substr(std::size_t(from), std::size_t(to - from)));
}

// Length of the UTF-8 sequence that the lead byte c begins, 0 for a byte that begins none.
int sequence_length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string entry_selected_text(const GtkEntry& entry) {
  if (entry.password && !entry.reveal) return {};
  return between(entry.text, entry.cursor, entry.anchor);
}

std::string text_view_selected_text(const GtkTextView& view) {
  return between(view.text, view.cursor, view.anchor);
}

std::string latin1_from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int length = sequence_length(lead);
    bool whole = length > 0 && i + std::size_t(length) <= text.size();
    for (int k = 1; whole && k < length; ++k)
      whole = continuation(static_cast<unsigned char>(text[i + std::size_t(k)]));
    if (!whole) {
      out.push_back('?');
      ++i;
      continue;
    }
    if (length == 1) {
      out.push_back(static_cast<char>(lead));
    } else if (length == 2) {
      const std::uint32_t code =
          (std::uint32_t(lead & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
      out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    } else {
      out.push_back('?');
    }
    i += std::size_t(length);
  }
  return out;
}
