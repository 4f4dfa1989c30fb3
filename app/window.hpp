#pragma once

// The window mode: runs until the window is closed and returns the exit status.
int window_run();
