#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Takes the screenshot into g_opts.screenshot; on false, `error_out` says why.
using WfCapture = std::function<bool(std::string& error_out)>;

// The self-pipe, the log (when g_opts.logging names one) and the stop handlers. A log that
// cannot be opened ends the process with status 2.
void wf_start_common_services(const std::string& app, const std::vector<std::string>& log_columns);

// The background thread's work: a "sample" row every g_opts.interval seconds, the screenshot
// 2 s after the start when g_opts.screenshot is set, and the end of the process after the
// screenshot (status 0, or 1 when it failed) or after a stop signal (status 0).
[[noreturn]] void wf_run_common_loop(const WfCapture& capture);

// When the sample after one written at `elapsed` is due. Missed ticks are dropped: after a stall
// the next sample is one interval away rather than a burst.
double wf_next_sample_after(double next_sample, double elapsed, double interval);

// Seconds until the next deadline: the screenshot at 2 s and the next sample, whichever comes
// first; an hour when there is neither.
double wf_wait_seconds(bool screenshot, bool logging, double next_sample, double elapsed);

// The wait's timeout in milliseconds: truncated, plus 1 so that the deadline has passed when it
// expires; at most 2^31 - 1.
std::int32_t wf_wait_timeout_ms(double seconds);
