#include "app/console_hand_off.hpp"

ConsoleHandOff console_hand_off(unsigned long process_count, bool stdout_on_console,
                                bool stderr_on_console) {
  if (process_count != 1) return {false, false, false};
  return {true, stdout_on_console, stderr_on_console};
}
