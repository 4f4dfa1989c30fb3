#pragma once
// What the widgets hand to the selections, and the selections' text in the forms other clients
// ask for. Pure functions of widget state and bytes.
#include "toolkit/widgets.hpp"

#include <string>
#include <string_view>

// The bytes between the caret and the anchor; empty without a selection, and for a password
// field whose bytes are not shown.
std::string entry_selected_text(const GtkEntry& entry);
std::string text_view_selected_text(const GtkTextView& view);

// UTF-8 as ISO 8859-1, the STRING form: characters beyond it, and bytes that are no UTF-8,
// become "?".
std::string latin1_from_utf8(std::string_view text);
