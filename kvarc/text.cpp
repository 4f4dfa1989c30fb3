#include "kvarc/text.hpp"

namespace kvarc {
namespace {

bool continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

void escape(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The lead bytes of multi-byte sequences: their length, and the smallest code point that
// length may hold (anything smaller is overlong).
struct Lead {
  unsigned char mask;
  unsigned char bits;
  std::size_t length;
  char32_t least;
};

constexpr Lead kLeads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

}  // namespace

std::size_t utf8_sequence(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  const Lead* found = nullptr;
  for (const Lead& l : kLeads)
    if ((lead & l.mask) == l.bits) found = &l;
  if (!found) return 0;
  const std::size_t length = found->length;
  auto code = char32_t(lead & ~found->mask & 0xFF);
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(text, at + i)) return 0;
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  if (code < found->least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_sequence(text, at);
    const bool c0 = byte < 0x20 || byte == 0x7F;
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length == 0 || c0 || c1) {
      for (std::size_t i = 0; i < (length ? length : 1); ++i)
        escape(out, static_cast<unsigned char>(text[at + i]));
      at += length ? length : 1;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace kvarc
