#include "kvarcwrap/paths.hpp"

#include "kvarcwrap/fs.hpp"

namespace kvarcwrap {

std::string base_name(std::string_view path) {
  const std::size_t slash = path.find_last_of(path_separators());
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool is_kvarc_name(std::string_view name) { return ends_with(lower_ascii(name), kKvarcSuffix); }

bool has_separator(std::string_view path) {
  return path.find_first_of(path_separators()) != std::string_view::npos;
}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 if there is none.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // bounds of the second byte
  if (lead >= 0xc2 && lead <= 0xdf)
    length = 2;
  else if (lead >= 0xe0 && lead <= 0xef)
    length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4)
    length = 4;
  else
    return 0;
  if (lead == 0xe0) low = 0xa0;
  if (lead == 0xed) high = 0x9f;
  if (lead == 0xf0) low = 0x90;
  if (lead == 0xf4) high = 0x8f;
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

void append_escaped(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

std::string printable(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    const std::size_t sequence = byte < 0x80 ? 1 : utf8_length(name.substr(at));
    // U+0080 to U+009F are the sequences C2 80 to C2 9F; a byte that begins no sequence stands
    // alone, and is a C1 control to an 8-bit terminal.
    const bool control = sequence == 1 ? byte < 0x20 || byte == 0x7f
                         : sequence == 0
                             ? byte <= 0x9f
                             : byte == 0xc2 && static_cast<unsigned char>(name[at + 1]) <= 0x9f;
    const std::size_t length = sequence == 0 ? 1 : sequence;
    for (std::size_t i = at; i < at + length; ++i) {
      if (control)
        append_escaped(out, static_cast<unsigned char>(name[i]));
      else
        out += name[i];
    }
    at += length;
  }
  return out;
}

std::string program_path(const std::string& path) {
  return has_separator(path) ? path : "./" + path;
}

}  // namespace kvarcwrap
