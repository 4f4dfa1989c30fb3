#include "toolkit/selection.hpp"

#include "toolkit/selection_text.hpp"

#include <cstring>
#include <thread>
#include <utility>

namespace {

// Requests are sent in units of four bytes; a property change carries its own header of six.
constexpr long kRequestHeaderUnits = 6;
// Longer answers are cut here: far beyond any file name or number a field takes.
constexpr long kPasteUnits = 1L << 20;

OwnedSelection* owned_for(Selections& s, Atom selection) {
  if (selection == s.atoms.primary) return &s.primary;
  if (selection == s.atoms.clipboard) return &s.clipboard;
  return nullptr;
}

Atom atom_of(const Selections& s, SelectionName name) {
  return name == SelectionName::primary ? s.atoms.primary : s.atoms.clipboard;
}

// The most bytes one property change can carry to this server. Texts beyond it would need
// the incremental transfer, which this window does not offer: it refuses them instead.
std::size_t largest_property(Display* display) {
  long units = XExtendedMaxRequestSize(display);
  if (units == 0) units = XMaxRequestSize(display);
  return units > kRequestHeaderUnits ? std::size_t(units - kRequestHeaderUnits) * 4 : 0;
}

// Writes the answer into the requestor's property; false when it cannot be given.
bool write_answer(Selections& s, const OwnedSelection& owned, const XSelectionRequestEvent& r,
                  Atom property) {
  const SelectionAtoms& a = s.atoms;
  if (r.target == a.targets) {
    // Format 32 data is an array of longs, whatever the width of a long.
    const long list[] = {long(a.targets), long(a.utf8_string), long(a.string)};
    XChangeProperty(s.display, r.requestor, property, a.atom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list), 3);
    return true;
  }
  if (r.target != a.utf8_string && r.target != a.string) return false;
  const std::string text = r.target == a.string ? latin1_from_utf8(owned.text) : owned.text;
  if (text.size() > largest_property(s.display)) return false;
  XChangeProperty(s.display, r.requestor, property, r.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  return true;
}

void convert(Selections& s, Atom target) {
  s.pending.target = target;
  XConvertSelection(s.display, s.pending.selection, target, s.atoms.incoming, s.window,
                    s.pending.time);
  XFlush(s.display);
}

bool answers_pending(const Selections& s, const XSelectionEvent& answer) {
  const PendingPaste& pending = s.pending;
  return pending.active && answer.requestor == s.window && answer.selection == pending.selection &&
         answer.target == pending.target && answer.time == pending.time;
}

// The text of an answer to the paste in flight: nothing after a refusal (which asks again
// for STRING once), or for data that is no text.
std::optional<std::string> receive(Selections& s, const XSelectionEvent& answer) {
  if (answer.property == None) {
    if (s.pending.target == s.atoms.utf8_string)
      convert(s, s.atoms.string);
    else
      s.pending.active = false;
    return std::nullopt;
  }
  s.pending.active = false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(s.display, s.window, answer.property, 0, kPasteUnits, True,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
  std::optional<std::string> text;
  if (status == Success && data != nullptr && format == 8 &&
      (type == s.atoms.utf8_string || type == s.atoms.string))
    text = std::string(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  return text;
}

}  // namespace

void selections_bind(Selections& s, Display* display, Window window) {
  s.display = display;
  s.window = window;
  const auto intern = [display](const char* name) { return XInternAtom(display, name, False); };
  s.atoms.primary = intern("PRIMARY");
  s.atoms.clipboard = intern("CLIPBOARD");
  s.atoms.targets = intern("TARGETS");
  s.atoms.utf8_string = intern("UTF8_STRING");
  s.atoms.string = intern("STRING");
  s.atoms.atom = intern("ATOM");
  s.atoms.incoming = intern("BYTEOWL_SELECTION");
}

bool selection_offer(Selections& s, SelectionName name, std::string text, Time time) {
  OwnedSelection& owned = name == SelectionName::primary ? s.primary : s.clipboard;
  const Atom selection = atom_of(s, name);
  if (text.empty()) return false;
  XSetSelectionOwner(s.display, selection, s.window, time);
  owned.owned = XGetSelectionOwner(s.display, selection) == s.window;
  owned.since = time;
  owned.text = owned.owned ? std::move(text) : std::string();
  return owned.owned;
}

void selection_answer(Selections& s, const XSelectionRequestEvent& request) {
  XEvent reply;
  std::memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = s.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  // Clients older than the conventions name no property: the target is the property then.
  const Atom property = request.property != None ? request.property : request.target;
  const OwnedSelection* owned = owned_for(s, request.selection);
  const bool current = owned != nullptr && owned->owned && request.owner == s.window &&
                       (request.time == CurrentTime || request.time >= owned->since);
  if (current && write_answer(s, *owned, request, property)) reply.xselection.property = property;
  XSendEvent(s.display, request.requestor, False, NoEventMask, &reply);
  XFlush(s.display);
}

void selection_lost(Selections& s, const XSelectionClearEvent& clear) {
  OwnedSelection* owned = owned_for(s, clear.selection);
  if (owned == nullptr || clear.window != s.window) return;
  owned->owned = false;
  owned->text.clear();
}

std::optional<std::string> selection_paste(Selections& s, SelectionName name, Time time) {
  s.pending.active = true;
  s.pending.selection = atom_of(s, name);
  s.pending.time = time;
  convert(s, s.atoms.utf8_string);
  // Only the answer and requests to us are taken from the queue; every other event waits in
  // its place. Polling, since neither build offers a wait for one kind of event with a limit.
  const auto deadline = std::chrono::steady_clock::now() + kPasteTimeout;
  XEvent event;
  while (s.pending.active && std::chrono::steady_clock::now() < deadline) {
    if (XCheckTypedEvent(s.display, SelectionRequest, &event)) {
      selection_answer(s, event.xselectionrequest);
    } else if (XCheckTypedEvent(s.display, SelectionNotify, &event)) {
      if (!answers_pending(s, event.xselection)) {
        selection_drop_answer(s, event.xselection);
        continue;
      }
      std::optional<std::string> text = receive(s, event.xselection);
      if (text) return text;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  s.pending.active = false;
  return std::nullopt;
}

void selection_drop_answer(Selections& s, const XSelectionEvent& answer) {
  if (answer.requestor == s.window && answer.property == s.atoms.incoming)
    XDeleteProperty(s.display, s.window, answer.property);
}
