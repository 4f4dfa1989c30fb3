// kvarc/pool.hpp: worker threads whose results are used in the order the work was given.
//
// Each piece of work runs on a worker and returns a commit, a function the calling thread runs
// later, strictly in submission order: that is where output is written, so the archive and the
// extracted files come out in order however the workers finish. The bytes in flight (each
// piece and each commit says how many it holds, its bookkeeping included: see budget.hpp) are
// bounded, which bounds memory; bounding them rather than the number of pieces lets many small
// files be in flight behind one slow one, so the cores do not wait for it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kvarc {

class OrderedPool {
 public:
  using Commit = std::function<void()>;
  using Work = std::function<Commit()>;

  OrderedPool(unsigned threads, std::uint64_t max_bytes_in_flight);
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Queues work holding `bytes`; first runs the oldest commits while the limit would be
  // passed, except from inside a commit, which never waits. An exception from the work is
  // rethrown here or in drain(), from the commit's place in the order.
  void submit(Work work, std::uint64_t bytes);
  // Queues work holding `bytes` without running any commit first.
  void push(Work work, std::uint64_t bytes = 0);
  // A commit with no work, holding `bytes`, run in its place in the order; waits like submit.
  void then(Commit commit, std::uint64_t bytes = 0);
  // Runs every commit still pending.
  void drain();

 private:
  void make_room(std::uint64_t bytes);
  void run_oldest();
  void worker();

  struct Pending {
    std::future<Commit> commit;
    std::uint64_t bytes = 0;
  };

  std::uint64_t max_bytes_;
  unsigned max_threads_;
  std::uint64_t bytes_in_flight_ = 0;  // calling thread only, like pending_
  bool in_commit_ = false;
  std::deque<Pending> pending_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<Commit()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Threads to use: one per core.
unsigned worker_count();

// Bytes kept in flight: one piece of `piece_bytes` per worker and a quarter more, so that the
// next pieces are ready when workers finish, and never less than 64 MiB so that small pieces
// queue behind a slow one.
std::uint64_t bytes_in_flight(unsigned workers, std::uint64_t piece_bytes);

}  // namespace kvarc
