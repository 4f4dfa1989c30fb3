#pragma once
// Copy and paste in the main window. The text selected with a drag in an entry or in the view
// is offered as PRIMARY, and Ctrl+C offers it as CLIPBOARD as well; Ctrl+V and Shift+Insert
// paste CLIPBOARD into the focused entry, and a middle click into an entry pastes PRIMARY
// there. Pasted text goes in as typed text does.
#include "platform/xlib.hpp"

// Once the window and its widgets exist.
void clipboard_bind();

// Each returns true when it took the event and the window must be redrawn.
bool clipboard_key(const XKeyEvent& event, KeySym keysym);
bool clipboard_press(const XButtonEvent& event);
// SelectionRequest, SelectionClear and SelectionNotify.
bool clipboard_event(const XEvent& event);

// Before the widgets' drags end: a drag that selected text offers it as PRIMARY.
void clipboard_release(const XButtonEvent& event);
