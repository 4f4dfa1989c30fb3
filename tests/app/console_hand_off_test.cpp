#include "app/console_hand_off.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
  unsigned long process_count;
  bool stdout_on_console;
  bool stderr_on_console;
  ConsoleHandOff want;
};

// Started by a double-click (a console of its own), from a shell's console (shared), with no
// console at all, and each with the streams on the console or redirected.
constexpr Case kCases[] = {
    {1, true, true, {true, true, true}},      {1, false, true, {true, false, true}},
    {1, true, false, {true, true, false}},    {1, false, false, {true, false, false}},
    {2, true, true, {false, false, false}},   {3, false, false, {false, false, false}},
    {0, false, false, {false, false, false}},
};

TEST(ConsoleHandOff, OnlyAConsoleOfItsOwnIsGivenBackAndOnlyItsStreamsChange) {
  for (const Case& c : kCases) {
    const ConsoleHandOff got =
        console_hand_off(c.process_count, c.stdout_on_console, c.stderr_on_console);
    SCOPED_TRACE(testing::Message()
                 << "processes " << c.process_count << ", stdout on console " << c.stdout_on_console
                 << ", stderr on console " << c.stderr_on_console);
    EXPECT_EQ(got.free_console, c.want.free_console);
    EXPECT_EQ(got.stdout_to_nul, c.want.stdout_to_nul);
    EXPECT_EQ(got.stderr_to_nul, c.want.stderr_to_nul);
  }
}

}  // namespace
