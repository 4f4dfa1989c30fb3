#pragma once
// Text handling of the window that needs no widget: what the labels and the view may show.
#include <cstddef>
#include <string>
#include <string_view>

// The summary label shows at most this many bytes of its line, cut without a mark.
inline constexpr std::size_t kSummaryMax = 110;

// The text with terminal colour sequences removed and every byte that the labels and the view
// cannot show (control bytes other than tab and line feed, DEL, 0x80 and up) replaced by "?".
std::string sanitize_display(std::string_view s);

// The text without leading and trailing space, tab, carriage return and line feed.
std::string trim(std::string_view s);

// The summary of a text: its last line that is not empty, sanitised and cut to kSummaryMax.
std::string summary_of(std::string_view text);
