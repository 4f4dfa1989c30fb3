// kvarc/parallel.hpp: a batch of independent jobs run on several threads at once.
#pragma once

#include <functional>
#include <vector>

namespace kvarc {

// Runs every job, on up to `threads` threads (the caller's among them), and returns when all
// have ended. A job must not throw.
void run_parallel(const std::vector<std::function<void()>>& jobs, unsigned threads);

} // namespace kvarc
