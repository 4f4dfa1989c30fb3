#pragma once

struct WfTheme;

// The theme chosen on the command line, or null; read by the window and its widget factories.
extern const WfTheme* g_theme;

// The window mode: runs until the window is closed and returns the exit status.
int window_run();
