#pragma once
// Fixed window coordinates shared by the window's construction and its event loop. Nothing
// follows the window's size.

// Which entry a press at (x, y) focuses: 0 file, 1 bytes, 2 offset, 3 width; -1 for none.
// The bands end one pixel inside each entry's right and bottom edges.
int focus_band(int x, int y);
