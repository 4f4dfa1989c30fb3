#pragma once

// What the Windows build does with its console once its window is open. A console that no other
// process shares was made for this start alone, as for a double-click in Explorer: it is given
// back, and the standard streams that wrote to it write to nothing from then on (the window's
// echo would otherwise go to a handle that no longer exists). A console shared with the shell
// the user typed the command in stays, and keeps the echo. Streams redirected to a file or a
// pipe never change.
struct ConsoleHandOff {
  bool free_console;
  bool stdout_to_nul;
  bool stderr_to_nul;
};

// process_count as GetConsoleProcessList returns it: 0 without a console, 1 when this process
// is alone on it.
ConsoleHandOff console_hand_off(unsigned long process_count, bool stdout_on_console,
                                bool stderr_on_console);
