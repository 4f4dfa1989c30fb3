#pragma once
// The window's side of the selections other clients share text through: PRIMARY (the last
// text selected) and CLIPBOARD (the last text copied). The window owns a selection while it
// offers text there and answers other clients' requests for it. To paste it asks the owner and
// waits a moment for the answer, answering requests for its own selections meanwhile: keys
// typed after the paste key stay queued behind it, and an owner that never answers holds the
// window no longer than the wait.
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

// The one paste in flight. Only the answer to it counts: one after the wait, or to an earlier
// request, is dropped.
struct PendingPaste {
  bool active = false;
  Atom selection = 0;
  Atom target = 0;
  Time time = 0;  // the time stamp of the event that asked for the paste; answers repeat it
};

inline constexpr std::chrono::milliseconds kPasteTimeout{2000};

struct Selections {
  Display* display = nullptr;
  Window window = 0;
  SelectionAtoms atoms;
  OwnedSelection primary;
  OwnedSelection clipboard;
  PendingPaste pending;
};

void selections_bind(Selections& selections, Display* display, Window window);

// Takes the selection with this text, the event's time stamp as the moment. False for an empty
// text, which leaves what the window offers as it was, and when the server gave the selection
// to a later claim, which leaves the window offering nothing there.
bool selection_offer(Selections& selections, SelectionName name, std::string text, Time time);

// Answers another client's (or our own) request: TARGETS, UTF8_STRING and STRING while we own
// the selection; any other request is refused.
void selection_answer(Selections& selections, const XSelectionRequestEvent& request);

// Another client took the selection.
void selection_lost(Selections& selections, const XSelectionClearEvent& clear);

// The selection's text from its owner, asked for as UTF-8 and, from an owner that refuses
// that, as STRING; nothing when there is no owner, it refuses both, or it does not answer in
// time.
std::optional<std::string> selection_paste(Selections& selections, SelectionName name, Time time);

// An answer that came after its paste gave up: its data is dropped.
void selection_drop_answer(Selections& selections, const XSelectionEvent& answer);
