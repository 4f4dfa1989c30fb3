#pragma once
// The window's side of the selections other clients share text through: PRIMARY (the last
// text selected) and CLIPBOARD (the last text copied). The window owns a selection while it
// offers text there and answers other clients' requests for it; to paste it asks the owner,
// whose answer arrives later as an event, so a slow or silent owner never stops the window.
#include "platform/xlib.hpp"

#include <chrono>
#include <optional>
#include <string>

enum class SelectionName { primary, clipboard };

struct SelectionAtoms {
  Atom primary = 0;
  Atom clipboard = 0;
  Atom targets = 0;
  Atom utf8_string = 0;
  Atom string = 0;
  Atom atom = 0;
  Atom incoming = 0;  // the property of our own window that owners write their answers to
};

// One selection as the window holds it.
struct OwnedSelection {
  bool owned = false;
  Time since = 0;  // the time stamp ownership was taken with; older requests are refused
  std::string text;
};

// The one paste in flight. An answer after the deadline, or to an earlier request, is dropped.
struct PendingPaste {
  bool active = false;
  Atom selection = 0;
  Atom target = 0;
  Time time = 0;  // the time stamp of the event that asked for the paste
  std::chrono::steady_clock::time_point deadline{};
};

inline constexpr std::chrono::milliseconds kPasteTimeout{3000};

struct Selections {
  Display* display = nullptr;
  Window window = 0;
  SelectionAtoms atoms;
  OwnedSelection primary;
  OwnedSelection clipboard;
  PendingPaste pending;
};

void selections_bind(Selections& selections, Display* display, Window window);

// Takes the selection with this text, the event's time stamp as the moment; false, owning
// nothing, when the text is empty or the server gave the selection to a later claim.
bool selection_offer(Selections& selections, SelectionName name, std::string text, Time time);

// Answers another client's (or our own) request: TARGETS, UTF8_STRING and STRING while we own
// the selection; any other request is refused.
void selection_answer(Selections& selections, const XSelectionRequestEvent& request);

// Another client took the selection.
void selection_lost(Selections& selections, const XSelectionClearEvent& clear);

// Asks the owner for the selection's text as UTF-8.
void selection_ask(Selections& selections, SelectionName name, Time time);

// The text the answer brought, when it answers the paste in flight in time; an owner that
// refuses UTF-8 is asked once more for STRING.
std::optional<std::string> selection_receive(Selections& selections, const XSelectionEvent& answer);
