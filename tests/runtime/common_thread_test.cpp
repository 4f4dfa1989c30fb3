#include "runtime/common_thread_loop.hpp"
#include "runtime/common_thread_signals.hpp"
#include "runtime/csv_logger.hpp"
#include "runtime/options.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The event column of a log row: timestamp,app,event,...
std::string event_of(const std::string& row) {
  const std::size_t first = row.find(',');
  const std::size_t second = row.find(',', first + 1);
  return row.substr(second + 1, row.find(',', second + 1) - second - 1);
}

std::string fresh_path(const std::string& name) {
  const std::filesystem::path dir = "common_test_out_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / "log.csv").generic_string();
}

// Sends a stop signal the way the outside world does: to the process, from another thread's
// point of view. Windows has no kill, and its raise runs the handler on the calling thread.
void send_stop_signal(int signal_number) {
#if defined(_WIN32)
  std::raise(signal_number);
#else
  kill(getpid(), signal_number);
#endif
}

// Runs in the death-test child: the services and the loop as a window run starts them, with a
// fake capture; the main thread only sleeps, as if it were in its event loop.
[[noreturn]] void run_services(const WfCapture& capture, int stop_signal_after_ms,
                               int signal_number) {
  wf_start_common_services("byteowl", {"bytes", "rate"});
  std::thread(wf_run_common_loop, capture).detach();
  if (stop_signal_after_ms >= 0) {
    std::this_thread::sleep_for(milliseconds(stop_signal_after_ms));
    send_stop_signal(signal_number);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool never_called(std::string& error_out) {
  error_out = "capture without a screenshot";
  std::_Exit(7);
}

class CommonThreadExit : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST(CommonThreadTiming, NextSampleKeepsTheCadenceAndDropsMissedTicks) {
  struct Case {
    double next_sample, elapsed, interval, expected;
  };
  for (const Case& c : {Case{0.5, 0.5, 0.5, 1.0},     // on time
                        Case{0.5, 0.7, 0.5, 1.0},     // late, but within the interval
                        Case{0.5, 3.2, 0.5, 3.7},     // stalled: one interval after the stall
                        Case{0.5, 1.0, 0.5, 1.5}}) {  // exactly one tick missed
    EXPECT_DOUBLE_EQ(wf_next_sample_after(c.next_sample, c.elapsed, c.interval), c.expected)
        << c.next_sample << " " << c.elapsed;
  }
}

TEST(CommonThreadTiming, WaitAimsAtTheEarlierDeadline) {
  struct Case {
    bool screenshot, logging;
    double next_sample, elapsed, expected;
  };
  for (const Case& c : {Case{true, false, 0.0, 0.5, 1.5}, Case{true, true, 1.0, 0.25, 0.75},
                        Case{true, true, 5.0, 0.25, 1.75}, Case{false, true, 5.0, 1.0, 4.0},
                        Case{false, false, 0.0, 1.0, 3600.0}, Case{false, true, -1.0, 1.0, 3600.0},
                        Case{true, true, -1.0, 1.0, 1.0}}) {
    EXPECT_DOUBLE_EQ(wf_wait_seconds(c.screenshot, c.logging, c.next_sample, c.elapsed), c.expected)
        << c.screenshot << c.logging << " " << c.next_sample << " " << c.elapsed;
  }
}

TEST(CommonThreadTiming, TimeoutIsTruncatedMillisecondsPlusOne) {
  EXPECT_EQ(wf_wait_timeout_ms(0.0004), 1);
  EXPECT_EQ(wf_wait_timeout_ms(1.9999), 2000);
  EXPECT_EQ(wf_wait_timeout_ms(3600.0), 3600001);
  EXPECT_EQ(wf_wait_timeout_ms(2147483.0), 2147483001);
  EXPECT_EQ(wf_wait_timeout_ms(2147484.0), 2147483647);
  EXPECT_EQ(wf_wait_timeout_ms(1e12), 2147483647);
}

// One test, because the pipe is process-wide and stays readable once a byte is in it.
TEST(CommonThreadWait, SleepsWithoutPipeAndWakesOnAByte) {
  auto start = Clock::now();
  wf_wait_for_wake(80);
  EXPECT_GE(ms_since(start), 80);

  ASSERT_TRUE(wf_create_wait_pipe());
  ASSERT_GE(g_wf_wait[0], 0);
  ASSERT_GE(g_wf_wait[1], 0);
  start = Clock::now();
  wf_wait_for_wake(80);
  EXPECT_GE(ms_since(start), 80) << "empty pipe must not wake the wait";

  std::thread writer([] {
    std::this_thread::sleep_for(milliseconds(50));
    const char one = 1;
#if defined(_WIN32)
    EXPECT_EQ(_write(g_wf_wait[1], &one, 1), 1);
#else
    EXPECT_EQ(write(g_wf_wait[1], &one, 1), 1);
#endif
  });
  start = Clock::now();
  wf_wait_for_wake(20000);
  const long long woke_after = ms_since(start);
  writer.join();
  EXPECT_GE(woke_after, 40);
  EXPECT_LT(woke_after, 5000);

  start = Clock::now();
  wf_wait_for_wake(20000);
  EXPECT_LT(ms_since(start), 5000) << "the byte is never read, so later waits return at once";
}

TEST_F(CommonThreadExit, StopHandlerRaisesFlagAndFillsPipe) {
  EXPECT_EXIT(
      {
        wf_create_wait_pipe();
        wf_install_stop_handlers();
        std::raise(SIGTERM);
        const bool raised = g_wf_stop.load() == 1;
        const auto start = Clock::now();
        wf_wait_for_wake(20000);
        std::_Exit(raised && ms_since(start) < 5000 ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
}

class CommonThreadSignal : public CommonThreadExit, public testing::WithParamInterface<int> {};

TEST_P(CommonThreadSignal, EndsWithStatusZeroAfterTheShutdownRow) {
  const std::string path = fresh_path("signal" + std::to_string(GetParam()));
  EXPECT_EXIT(
      {
        g_opts.logging = path;
        g_opts.interval = 60;
        run_services(never_called, 300, GetParam());
      },
      testing::ExitedWithCode(0), "^$");
  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "timestamp,app,event,bytes,rate");
  EXPECT_EQ(event_of(lines[1]), "sample");
  EXPECT_EQ(event_of(lines[2]), "shutdown");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 2), ",,");
}

INSTANTIATE_TEST_SUITE_P(Signals, CommonThreadSignal, testing::Values(SIGINT, SIGTERM));

TEST_F(CommonThreadExit, SamplesEveryIntervalUntilStopped) {
  const std::string path = fresh_path("samples");
  EXPECT_EXIT(
      {
        g_opts.logging = path;
        g_opts.interval = 0.25;
        run_services(never_called, 1100, SIGINT);
      },
      testing::ExitedWithCode(0), "");
  const auto lines = lines_of(path);
  // Samples at 0, 0.25, 0.5, 0.75 and 1.0 s, then the final row.
  ASSERT_GE(lines.size(), 6u);
  ASSERT_LE(lines.size(), 8u);
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(event_of(lines[i]), "sample") << i;
  EXPECT_EQ(event_of(lines.back()), "shutdown");
}

TEST_F(CommonThreadExit, LogThatCannotBeOpenedEndsWithStatusTwo) {
  const std::string path = fresh_path("badlog");
  { std::ofstream(path) << "other,header\n"; }
  EXPECT_EXIT(
      {
        g_opts.logging = path;
        run_services(never_called, -1, 0);
      },
      testing::ExitedWithCode(2), "error: logging file .* exists with different header");
  EXPECT_EQ(lines_of(path), (std::vector<std::string>{"other,header"}));
}

struct ScreenshotCase {
  const char* name;
  int verbosity;
  bool capture_ok;
  int status;
  const char* stderr_regex;
};

class CommonThreadScreenshot : public CommonThreadExit,
                               public testing::WithParamInterface<ScreenshotCase> {};

// The fake capture records when it ran; the log shows the final row was written before the end.
TEST_P(CommonThreadScreenshot, EndsTheProcessTwoSecondsAfterStart) {
  const ScreenshotCase& c = GetParam();
  const std::string path = fresh_path(std::string("shot_") + c.name);
  const std::string when_path = path + ".when";
  EXPECT_EXIT(
      {
        g_opts.logging = path;
        g_opts.interval = 60;
        g_opts.screenshot = "shot.png";
        g_opts.verbosity = c.verbosity;
        const auto start = Clock::now();
        run_services(
            [&](std::string& error_out) {
              std::ofstream(when_path) << ms_since(start);
              error_out = "XGetImage failed";
              return c.capture_ok;
            },
            -1, 0);
      },
      testing::ExitedWithCode(c.status), c.stderr_regex);
  long long when = -1;
  std::ifstream(when_path) >> when;
  EXPECT_GE(when, 2000);
  EXPECT_LT(when, 3500);
  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(event_of(lines[2]), "shutdown");
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommonThreadScreenshot,
    testing::Values(ScreenshotCase{"written", 0, true, 0, "^screenshot written to shot\\.png\n$"},
                    ScreenshotCase{"quiet", -1, true, 0, "^$"},
                    ScreenshotCase{"failed", -1, false, 1, "^error: XGetImage failed\n$"}),
    [](const testing::TestParamInfo<ScreenshotCase>& info) {
      return std::string(info.param.name);
    });
