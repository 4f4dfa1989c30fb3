#include "kvarcwrap/run.hpp"

#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvarcwrap {
namespace {

// What argv_print recorded: its arguments after the output file.
std::vector<std::string> recorded_arguments(const std::string& path) {
  const std::string text = kvtest::read_file(path);
  std::vector<std::string> args;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t colon = text.find(':', at);
    const std::size_t n = std::stoul(text.substr(at, colon - at));
    args.push_back(text.substr(colon + 1, n));
    at = colon + 1 + n + 1;
  }
  return args;
}

TEST(Run, EveryArgumentArrivesAsOneArgumentUnchanged) {
  const std::vector<std::string> hostile = {"plain",
                                            "",
                                            "two words",
                                            "tab\there",
                                            "quote\"inside",
                                            "\"",
                                            "\\",
                                            "trailing\\",
                                            "trailing space\\",
                                            "a\\\\b",
                                            "a\\\"b",
                                            "\\\\\"",
                                            "$(touch pwned)",
                                            "`touch pwned`",
                                            "semi;colon",
                                            "-leading-dash",
                                            "--",
                                            "*?[ab]",
                                            "'single'",
                                            "%PATH%",
                                            "a&b|c<d>e^f"};
  const std::string out = kvtest::unique_temp_path("argv");
  std::vector<std::string> argv = {ARGV_PRINT, out};
  argv.insert(argv.end(), hostile.begin(), hostile.end());
  EXPECT_EQ(run_argv(argv), 0);
  EXPECT_EQ(recorded_arguments(out), hostile);
  std::remove(out.c_str());
}

TEST(Run, AnEmptyListRunsNothingAndGivesTwo) { EXPECT_EQ(run_argv({}), 2); }

TEST(Run, AProgramThatCannotBeStartedGivesTheReasonAnd127) {
  testing::internal::CaptureStderr();
  const int rc = run_argv({"kvarcwrap-no-such-program-here", "x"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, 127);
#if defined(_WIN32)
  // The reason is the system's own text, which differs between Windows and Wine.
  const std::string prefix = "kvarc-wrap: cannot run kvarcwrap-no-such-program-here: ";
  EXPECT_EQ(err.substr(0, prefix.size()), prefix);
  EXPECT_GT(err.size(), prefix.size() + 1);
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(err.find('\r'), std::string::npos);
#else
  EXPECT_EQ(err,
            "kvarc-wrap: cannot run kvarcwrap-no-such-program-here: "
            "No such file or directory\n");
#endif
}

TEST(Run, TheExitStatusOfTheProgramIsTheResult) {
  const kvtest::ScopedEnv rc("FAKE_KVARC_RC", "7");
  EXPECT_EQ(run_argv({FAKE_KVARC, "-t", "x"}), 7);
}

#if !defined(_WIN32)
TEST(Run, BareNamesAreFoundOnPathAndASignalGivesOneHundredTwentyEightPlusItsNumber) {
  EXPECT_EQ(run_argv({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(run_argv({"sh", "-c", "kill -9 $$"}), 128 + 9);
}

TEST(Run, AFileThatIsNotExecutableCannotBeRun) {
  const std::string path = kvtest::unique_temp_path("plain");
  kvtest::write_file(path, "#!/bin/sh\nexit 0\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_argv({path}), 127);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kvarc-wrap: cannot run " + path + ": Permission denied\n");
  std::remove(path.c_str());
}
#endif

}  // namespace
}  // namespace kvarcwrap
