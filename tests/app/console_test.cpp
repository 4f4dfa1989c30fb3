#include "app/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Args = std::vector<std::string>;

TEST(ConsolePrecheck, KeepsApplicationArgumentsInOrder) {
  Args args = {"--verbose", "-n", "4", "--interval", "2", "f.bin", "--quiet", "--width", "8"};
  Result r;
  EXPECT_FALSE(console_precheck_logic(args, r));
  EXPECT_EQ(args, (Args{"-n", "4", "f.bin", "--width", "8"}));
  EXPECT_TRUE(r.err.empty());  // --quiet came last
  EXPECT_EQ(r.rc, 0);
}

TEST(ConsolePrecheck, LeavesEverythingFromTheDoubleDashOn) {
  Args args = {"-n", "4", "--", "--quiet", "--theme", "--interval", "0", "--help"};
  Result r;
  EXPECT_FALSE(console_precheck_logic(args, r));
  EXPECT_EQ(args, (Args{"-n", "4", "--", "--quiet", "--theme", "--interval", "0", "--help"}));
  EXPECT_TRUE(r.err.empty());
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.rc, 0);
}

TEST(ConsolePrecheck, VerboseReportsTheValidatedInterval) {
  Args args = {"--interval=0.25", "--verbose", "f"};
  Result r;
  EXPECT_FALSE(console_precheck_logic(args, r));
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_EQ(r.err[0], "byteowl: console options: logging=off interval=0.25s verbosity=1");
}

TEST(ConsolePrecheck, GuiOptionNamesOnlyTheOption) {
  for (const char* arg : {"--geometry=800x600", "--geometry", "--screenshot=a.png"}) {
    Args args = {"f", arg};
    Result r;
    EXPECT_TRUE(console_precheck_logic(args, r)) << arg;
    ASSERT_EQ(r.err.size(), 1u);
    const std::string name = std::string(arg).substr(0, std::string(arg).find('='));
    EXPECT_EQ(r.err[0],
              "byteowl: error: console-only app: GUI option " + name + " is not supported");
    EXPECT_EQ(r.rc, 2);
  }
}

TEST(LogicRun, FirstErrorEndsTheRun) {
  Result r = logic_run({"--bogus", "a", "b"});
  ASSERT_EQ(r.err.size(), 1u);
  EXPECT_EQ(r.err[0], "byteowl: unknown option --bogus");
  EXPECT_EQ(r.rc, 2);
  EXPECT_TRUE(r.out.empty());
}

TEST(LogicRun, SelftestDropsEarlierDiagnostics) {
  Result r = logic_run({"--verbose", "--selftest"});
  EXPECT_EQ(r.out, "byteowl selftest: PASS\n");
  EXPECT_TRUE(r.err.empty());
  EXPECT_EQ(r.rc, 0);
}

TEST(OptionInt64, PrefixRuleWithSixtyFourBitSaturation) {
  struct Row {
    const char* text;
    std::int64_t value;
  };
  const Row rows[] = {
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {" \t\n\v\f\r+7", 7},
      {"-0012x", -12},
      {"1e9", 1},
      {"5368709120", 5368709120},
      {"4294967312", 4294967312},
      {"-4294967296", -4294967296},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"99999999999999999999999999", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"-99999999999999999999999999", INT64_MIN},
  };
  for (const Row& row : rows) EXPECT_EQ(option_int64(row.text), row.value) << row.text;
}

TEST(OptionInt64, HexadecimalAfterZeroXWithTheSameSaturation) {
  struct Row {
    const char* text;
    std::int64_t value;
  };
  const Row rows[] = {
      {"0x100", 256},
      {"0X100", 256},
      {"0xDeadBeef", 0xdeadbeef},
      {" \t+0x10", 16},
      {"-0x10", -16},
      {"0x1fz", 31},
      {"0x140000000", 0x140000000},
      {"0x7fffffffffffffff", INT64_MAX},
      {"0x8000000000000000", INT64_MAX},
      {"0xffffffffffffffffffff", INT64_MAX},
      {"-0x8000000000000000", INT64_MIN},
      {"-0xffffffffffffffffffff", INT64_MIN},
      // No hex digit after the prefix: the decimal 0, then other text.
      {"0x", 0},
      {"0xg1", 0},
      {"0x 1", 0},
      // Only a leading "0x" switches: decimal numbers keep their rules.
      {"010", 10},
      {"1x10", 1},
      {"00x10", 0},
      {"x10", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(option_int64(row.text), row.value) << row.text;
}

TEST(LogicRun, DoubleDashEndsTheOptions) {
  struct Row {
    std::vector<std::string> args;
    std::string err;  // the one error line
  };
  const Row rows[] = {
      {{"--"}, "byteowl: FILE required"},
      {{"--", "-missing.bin"}, "byteowl: No such file or directory"},
      {{"--", "--selftest"}, "byteowl: No such file or directory"},
      {{"--", "--version"}, "byteowl: No such file or directory"},
      {{"--", "--help"}, "byteowl: No such file or directory"},
      {{"--", "--theme", "x"}, "byteowl: only one FILE argument"},
      {{"--", "a", "--"}, "byteowl: only one FILE argument"},
      {{"--", "--", "--"}, "byteowl: only one FILE argument"},
      {{"--", "--width", "3"}, "byteowl: only one FILE argument"},
      {{"-x", "--", "f"}, "byteowl: unknown option -x"},
      {{"--width", "3", "--", "f"}, "byteowl: --width must be 4..64"},
  };
  for (const Row& row : rows) {
    const Result r = logic_run(row.args);
    EXPECT_EQ(r.err, std::vector<std::string>{row.err}) << ::testing::PrintToString(row.args);
    EXPECT_TRUE(r.out.empty()) << ::testing::PrintToString(row.args);
  }
}
