#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "xwin32/internal.hpp"

namespace {

struct KeyName {
  std::string_view name;
  KeySym keysym;
};

// The named keys, both ways. XKeysymToString answers 0x20 from the printable range first, so
// "space" only ever works as a name to look up.
constexpr KeyName kKeyNames[] = {
    {"BackSpace", XK_BackSpace},
    {"Tab", XK_Tab},
    {"Return", XK_Return},
    {"Escape", XK_Escape},
    {"Delete", XK_Delete},
    {"Home", XK_Home},
    {"Left", XK_Left},
    {"Up", XK_Up},
    {"Right", XK_Right},
    {"Down", XK_Down},
    {"Page_Up", XK_Page_Up},
    {"Page_Down", XK_Page_Down},
    {"End", XK_End},
    {"Insert", XK_Insert},
    {"space", XK_space},
};

constexpr KeySym kFirstFunctionKey = XK_F1;
constexpr KeySym kLastFunctionKey = 0xffe0;  // F35

// Built on first use; the initialisation of a local static is safe against concurrent callers.
const std::map<std::string_view, KeySym>& names() {
  static const std::map<std::string_view, KeySym> table = [] {
    std::map<std::string_view, KeySym> built;
    for (const KeyName& key : kKeyNames) built.emplace(key.name, key.keysym);
    return built;
  }();
  return table;
}

// The record of the key event `serial`, or null once the store has let it go.
const KeyRecord* key_record(unsigned long serial) {
  const auto entry = g_key_records.find(static_cast<std::uint32_t>(serial));
  return entry == g_key_records.end() ? nullptr : &entry->second;
}

// The name of a keysym, or empty for keysyms without one.
std::string keysym_name(KeySym keysym) {
  if (keysym >= XK_space && keysym <= XK_asciitilde)
    return std::string(1, static_cast<char>(keysym));
  for (const KeyName& key : kKeyNames) {
    if (key.keysym == keysym) return std::string(key.name);
  }
  if (keysym >= kFirstFunctionKey && keysym <= kLastFunctionKey) {
    std::string name = "F";
    name += std::to_string(keysym - (kFirstFunctionKey - 1));
    return name;
  }
  return {};
}

}  // namespace

extern "C" {

// No terminating NUL is written: the count says how much of the buffer holds text.
int XLookupString(XKeyEvent* event, char* buffer_return, int bytes_buffer, KeySym* keysym_return,
                  XComposeStatus*) {
  std::lock_guard lock(g_mu);
  if (!event) return 0;
  const KeyRecord* record = key_record(event->serial);
  if (keysym_return) *keysym_return = record ? record->keysym : NoSymbol;
  if (!record || !buffer_return || bytes_buffer <= 0) return 0;
  const std::size_t count = std::min(static_cast<std::size_t>(bytes_buffer), record->text.size());
  std::memcpy(buffer_return, record->text.data(), count);
  return static_cast<int>(count);
}

KeySym XLookupKeysym(XKeyEvent* key_event, int) {
  std::lock_guard lock(g_mu);
  const KeyRecord* record = key_event ? key_record(key_event->serial) : nullptr;
  return record ? record->keysym : NoSymbol;
}

// The result stays valid until the calling thread's next call.
char* XKeysymToString(KeySym keysym) {
  thread_local std::string buf;
  std::string name = keysym_name(keysym);
  if (name.empty()) return nullptr;
  buf = std::move(name);
  return buf.data();
}

KeySym XStringToKeysym(const char* string) {
  if (!string || !*string) return NoSymbol;
  const std::string_view name(string);
  if (name.size() == 1) return static_cast<unsigned char>(name[0]);
  const auto entry = names().find(name);
  return entry == names().end() ? NoSymbol : entry->second;
}

}  // extern "C"
