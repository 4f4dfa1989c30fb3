#include <cstring>
#include <optional>

#include "xwin32/internal.hpp"

std::map<Atom, SelectionOwner> g_selection_owners;

namespace {

// Set while the layer empties the clipboard itself: the message that tells the previous owner
// that it lost the clipboard is about our own copy then.
bool g_emptying_clipboard = false;
// The window asked for its CLIPBOARD text on the layer's behalf; its answer goes to Win32.
Window g_export_from = 0;

Atom atom(const char* name) { return XInternAtom(nullptr, name, False); }
Atom clipboard_atom() { return atom("CLIPBOARD"); }
// The property of the owner's window that its answer for the Win32 clipboard is written to.
Atom export_atom() { return atom("WFX_CLIPBOARD_EXPORT"); }

HWND live_window(Window w) {
  DrawableImpl* drawable = find_drawable(w);
  return drawable != nullptr && drawable->is_window ? drawable->hwnd.get() : nullptr;
}

Time now_or(Time time) { return time != CurrentTime ? time : GetTickCount(); }

void queue_request(Window owner, Window requestor, Atom selection, Atom target, Atom property,
                   Time time) {
  XEvent event = blank_event(SelectionRequest);
  event.xselectionrequest.owner = owner;
  event.xselectionrequest.requestor = requestor;
  event.xselectionrequest.selection = selection;
  event.xselectionrequest.target = target;
  event.xselectionrequest.property = property;
  event.xselectionrequest.time = time;
  enqueue(event);
}

void queue_notify(Window requestor, Atom selection, Atom target, Atom property, Time time) {
  XEvent event = blank_event(SelectionNotify);
  event.xselection.requestor = requestor;
  event.xselection.selection = selection;
  event.xselection.target = target;
  event.xselection.property = property;
  event.xselection.time = time;
  enqueue(event);
}

void queue_clear(Window w, Atom selection, Time time) {
  XEvent event = blank_event(SelectionClear);
  event.xselectionclear.window = w;
  event.xselectionclear.selection = selection;
  event.xselectionclear.time = time;
  enqueue(event);
}

// The clipboard, open for one scope. Another program may hold it open for a moment, so
// opening is tried a few times.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    for (int attempt = 0; attempt < 20 && !open_; ++attempt) {
      open_ = OpenClipboard(owner) != 0;
      if (!open_) Sleep(5);
    }
  }
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

// Global memory is ours until SetClipboardData takes it.
struct GlobalDeleter {
  void operator()(HGLOBAL memory) const { GlobalFree(memory); }
};
using UniqueGlobal = std::unique_ptr<void, GlobalDeleter>;

// Global memory locked for one scope.
class LockedGlobal {
 public:
  explicit LockedGlobal(HGLOBAL memory) : memory_(memory), bytes_(GlobalLock(memory)) {}
  ~LockedGlobal() {
    if (bytes_) GlobalUnlock(memory_);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  void* get() const { return bytes_; }
  std::size_t size() const { return bytes_ ? GlobalSize(memory_) : 0; }

 private:
  HGLOBAL memory_;
  void* bytes_;
};

std::wstring wide_from(UINT code_page, const char* text, std::size_t length) {
  if (length == 0) return {};
  const int units = MultiByteToWideChar(code_page, 0, text, int(length), nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(std::size_t(units), L'\0');
  MultiByteToWideChar(code_page, 0, text, int(length), wide.data(), units);
  return wide;
}

std::string utf8_from(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string text(std::size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), bytes, nullptr,
                      nullptr);
  return text;
}

// ISO 8859-1 is the first 256 code points: anything beyond becomes "?".
std::string latin1_from(const std::wstring& wide) {
  std::string text;
  text.reserve(wide.size());
  for (const wchar_t unit : wide) text.push_back(unit <= 0xFF ? char(unit) : '?');
  return text;
}

// The text of a clipboard format, up to its terminating zero.
template <class Char>
std::basic_string<Char> clipboard_chars(UINT format) {
  const HANDLE memory = GetClipboardData(format);
  if (!memory) return {};
  const LockedGlobal locked(memory);
  const auto* chars = static_cast<const Char*>(locked.get());
  if (!chars) return {};
  const std::size_t most = locked.size() / sizeof(Char);
  std::size_t length = 0;
  while (length < most && chars[length] != 0) ++length;
  return std::basic_string<Char>(chars, length);
}

std::optional<std::wstring> clipboard_text(HWND requestor) {
  const OpenedClipboard clipboard(requestor);
  if (!clipboard) return std::nullopt;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) return clipboard_chars<wchar_t>(CF_UNICODETEXT);
  if (IsClipboardFormatAvailable(CF_TEXT)) {
    const std::string ansi = clipboard_chars<char>(CF_TEXT);
    return wide_from(CP_ACP, ansi.data(), ansi.size());
  }
  return std::nullopt;
}

// Win32 makes the CF_TEXT form from CF_UNICODETEXT for programs that ask for it.
void put_on_clipboard(HWND owner, const std::wstring& text) {
  UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
  if (!memory) return;
  {
    const LockedGlobal locked(memory.get());
    if (!locked.get()) return;
    std::memcpy(locked.get(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  const OpenedClipboard clipboard(owner);
  if (!clipboard) return;
  g_emptying_clipboard = true;
  EmptyClipboard();
  g_emptying_clipboard = false;
  if (SetClipboardData(CF_UNICODETEXT, memory.get())) memory.release();
}

// The owner's answer to the layer's request, from the export property to the clipboard.
void export_answer(Window owner, Atom property) {
  const auto key = std::make_pair(owner, export_atom());
  const auto hit = g_properties.find(key);
  if (property == None || hit == g_properties.end()) return;
  const PropertyValue value = hit->second;
  g_properties.erase(hit);
  if (value.format != 8 || !live_window(owner)) return;
  const char* bytes = reinterpret_cast<const char*>(value.data.data());
  const UINT code_page = value.type == atom("STRING") ? 28591 : CP_UTF8;
  put_on_clipboard(live_window(owner), wide_from(code_page, bytes, value.data.size()));
}

// The clipboard's text in the form the target names; false for targets it has no form for.
bool write_converted(Window requestor, Atom property, Atom target, const std::wstring& text) {
  if (target == atom("TARGETS")) {
    const long list[] = {long(atom("TARGETS")), long(atom("UTF8_STRING")), long(atom("STRING"))};
    return XChangeProperty(nullptr, requestor, property, atom("ATOM"), 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(list), 3) != 0;
  }
  std::string bytes;
  if (target == atom("UTF8_STRING"))
    bytes = utf8_from(text);
  else if (target == atom("STRING"))
    bytes = latin1_from(text);
  else
    return false;
  return XChangeProperty(nullptr, requestor, property, target, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(bytes.data()),
                         int(bytes.size())) != 0;
}

}  // namespace

void clipboard_taken(Window w) {
  if (g_emptying_clipboard) return;
  const auto hit = g_selection_owners.find(clipboard_atom());
  if (hit == g_selection_owners.end() || hit->second.window != w) return;
  g_selection_owners.erase(hit);
  queue_clear(w, clipboard_atom(), GetTickCount());
}

void forget_properties_and_selections() {
  g_properties.clear();
  g_selection_owners.clear();
  g_export_from = 0;
}

extern "C" {

int XSetSelectionOwner(Display*, Atom selection, Window owner, Time time) {
  std::lock_guard lock(g_mu);
  const auto hit = g_selection_owners.find(selection);
  // A claim older than the current one loses, as on a server.
  if (hit != g_selection_owners.end() && time != CurrentTime && time < hit->second.since) return 1;
  const Window previous = hit != g_selection_owners.end() ? hit->second.window : 0;
  const Time since = now_or(time);
  if (live_window(owner))
    g_selection_owners[selection] = SelectionOwner{owner, since};
  else if (hit != g_selection_owners.end())
    g_selection_owners.erase(hit);
  if (previous != 0 && previous != owner && live_window(previous))
    queue_clear(previous, selection, since);
  if (selection == clipboard_atom() && live_window(owner)) {
    g_export_from = owner;
    queue_request(owner, owner, selection, atom("UTF8_STRING"), export_atom(), since);
  }
  return 1;
}

Window XGetSelectionOwner(Display*, Atom selection) {
  std::lock_guard lock(g_mu);
  const auto hit = g_selection_owners.find(selection);
  if (hit == g_selection_owners.end() || !live_window(hit->second.window)) return None;
  return hit->second.window;
}

int XConvertSelection(Display*, Atom selection, Atom target, Atom property, Window requestor,
                      Time time) {
  std::lock_guard lock(g_mu);
  const HWND window = live_window(requestor);
  if (!window) return 1;
  if (property == None) property = target;
  if (const Window owner = XGetSelectionOwner(nullptr, selection)) {
    queue_request(owner, requestor, selection, target, property, time);
    return 1;
  }
  if (selection == clipboard_atom()) {
    const std::optional<std::wstring> text = clipboard_text(window);
    if (text && write_converted(requestor, property, target, *text)) {
      queue_notify(requestor, selection, target, property, time);
      return 1;
    }
  }
  queue_notify(requestor, selection, target, None, time);
  return 1;
}

Status XSendEvent(Display*, Window w, Bool, long, XEvent* event_send) {
  std::lock_guard lock(g_mu);
  if (!event_send || !live_window(w)) return 0;
  const XSelectionEvent& answer = event_send->xselection;
  if (event_send->type == SelectionNotify && w == g_export_from && answer.requestor == w &&
      answer.selection == clipboard_atom() &&
      (answer.property == export_atom() || answer.property == None)) {
    g_export_from = 0;
    export_answer(w, answer.property);
    return 1;
  }
  enqueue(*event_send);
  if (g_open_display) g_open_display->queue.back().xany.send_event = True;
  return 1;
}

}  // extern "C"
