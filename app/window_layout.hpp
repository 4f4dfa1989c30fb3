#pragma once
// Fixed window coordinates shared by the window's construction and its event loop. Nothing
// follows the window's size.

// Which entry a press at (x, y) focuses: 0 file, 1 bytes, 2 offset, 3 width; -1 for none.
// The bands end one pixel inside each entry's right and bottom edges.
int focus_band(int x, int y);

// The focus order of Tab, by index into the tab stops (the four entries top to bottom, the
// buttons left to right, the check box): the stop after `current`, or before it when going
// backwards, wrapping around at both ends. A `current` outside the stops (no focus, or the
// text view, which lies below them all) starts from before the first or after the last.
int next_tab_stop(int current, int count, bool backwards);
