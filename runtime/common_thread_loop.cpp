#include "runtime/common_thread_loop.hpp"

#include "runtime/common_thread_signals.hpp"
#include "runtime/csv_logger.hpp"
#include "runtime/options.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

constexpr double kScreenshotAfter = 2.0;  // seconds after the thread started
constexpr double kIdleWait = 3600.0;

void write_sample() {
  const std::lock_guard<std::mutex> lock(g_log_mu);
  g_logger.log({}, "sample");
}

// Ends the process without exit handlers or static destructors, which would race with the
// main thread; the log and the standard streams are finished by hand first.
[[noreturn]] void end_process(int status) {
  wf_close_logger();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

[[noreturn]] void take_screenshot(const WfCapture& capture) {
  std::string error;
  if (!capture(error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    end_process(1);
  }
  if (g_opts.verbosity >= 0)
    std::fprintf(stderr, "screenshot written to %s\n", g_opts.screenshot.c_str());
  end_process(0);
}

}  // namespace

void wf_start_common_services(const std::string& app, const std::vector<std::string>& log_columns) {
  wf_create_wait_pipe();
  if (!g_opts.logging.empty()) {
    std::string error;
    if (!g_logger.open(g_opts.logging, app, log_columns, error)) {
      std::fprintf(stderr, "error: %s\n", error.c_str());
      std::exit(2);
    }
    std::atexit(wf_close_logger);
  }
  wf_install_stop_handlers();
}

double wf_next_sample_after(double next_sample, double elapsed, double interval) {
  next_sample += interval;
  if (elapsed >= next_sample) next_sample = elapsed + interval;
  return next_sample;
}

double wf_wait_seconds(bool screenshot, bool logging, double next_sample, double elapsed) {
  const bool sample_due = logging && next_sample >= 0;
  if (screenshot && sample_due) return std::min(kScreenshotAfter, next_sample) - elapsed;
  if (screenshot) return kScreenshotAfter - elapsed;
  if (sample_due) return next_sample - elapsed;
  return kIdleWait;
}

std::int32_t wf_wait_timeout_ms(double seconds) {
  constexpr std::int32_t kLongest = std::numeric_limits<std::int32_t>::max();
  if (seconds > kLongest / 1000) return kLongest;
  return static_cast<std::int32_t>(seconds * 1000.0) + 1;
}

void wf_run_common_loop(const WfCapture& capture) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const bool screenshot = !g_opts.screenshot.empty();
  const bool logging = !g_opts.logging.empty();
  double next_sample = 0;
  if (logging) {
    write_sample();
    next_sample = g_opts.interval;
  }
  for (;;) {
    if (g_wf_stop.load() != 0) end_process(0);
    const auto since_start =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const double elapsed = static_cast<double>(since_start.count()) / 1000.0;
    if (screenshot && elapsed >= kScreenshotAfter) take_screenshot(capture);
    if (logging && elapsed >= next_sample) {
      write_sample();
      next_sample = wf_next_sample_after(next_sample, elapsed, g_opts.interval);
    }
    const double wait = wf_wait_seconds(screenshot, logging, next_sample, elapsed);
    if (wait > 0) wf_wait_for_wake(wf_wait_timeout_ms(wait));
  }
}
