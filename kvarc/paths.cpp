#include "kvarc/paths.hpp"

#include <array>
#include <cctype>
#include <cstdint>

#include "kvarc/format.hpp"

namespace kvarc {
namespace {

constexpr std::string_view kWindowsForbidden = "\\:*?\"<>|";
constexpr std::array<std::string_view, 7> kWindowsDevices = {"CON",    "PRN",     "AUX",   "NUL",
                                                             "CONIN$", "CONOUT$", "CLOCK$"};
constexpr std::array<std::string_view, 2> kWindowsNumberedDevices = {"COM", "LPT"};
// The digits Windows numbers COM and LPT ports with: 0 to 9 and, in UTF-8, the superscripts 1 to 3.
constexpr std::array<std::string_view, 13> kWindowsPortNumbers = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A device name with or without an extension, and with spaces before it: "nul", "COM1.txt",
// "CON .txt". Windows reads them all as the device.
bool windows_device(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  for (std::string_view device : kWindowsDevices)
    if (equal_ignoring_case(stem, device)) return true;
  for (std::string_view device : kWindowsNumberedDevices)
    for (std::string_view number : kWindowsPortNumbers)
      if (stem.size() == 3 + number.size() && equal_ignoring_case(stem.substr(0, 3), device) &&
          stem.substr(3) == number)
        return true;
  return false;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Windows would turn
// anything else into U+FFFD, and two different names into one.
bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || text.size() - i < length) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::string check_component(std::string_view c, bool windows_names) {
  if (c.empty()) return "empty path component";
  if (c == "." || c == "..") return "\".\" or \"..\" in the path";
  for (char ch : c) {
    if (ch == '\0') return "NUL byte in the path";
    if (windows_names && (static_cast<unsigned char>(ch) < 0x20 ||
                          kWindowsForbidden.find(ch) != std::string_view::npos))
      return "character not allowed in a Windows name";
  }
  if (windows_names && (c.back() == '.' || c.back() == ' '))
    return "Windows name ending in a dot or a space";
  if (windows_names && windows_device(c)) return "Windows device name";
  return {};
}

}  // namespace

std::string check_entry_path(std::string_view path, bool windows_names) {
  if (path.empty()) return "empty path";
  if (path.size() > kMaxPathBytes) return "path too long";
  if (path.front() == '/') return "absolute path";
  if (windows_names && !valid_utf8(path)) return "name not valid UTF-8";
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view component = path.substr(start, slash - start);
    if (std::string why = check_component(component, windows_names); !why.empty()) return why;
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

std::string top_name(std::string_view absolute_path, bool windows_names) {
  const std::string_view separators = windows_names ? "/\\" : "/";
  const std::size_t end = absolute_path.find_last_not_of(separators);
  if (end == std::string_view::npos) return {};
  const std::string_view trimmed = absolute_path.substr(0, end + 1);
  const std::size_t slash = trimmed.find_last_of(separators);
  const std::string_view name =
      slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (windows_names && name.size() == 2 && name[1] == ':') return {};
  return std::string(name);
}

}  // namespace kvarc
