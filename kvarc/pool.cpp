#include "kvarc/pool.hpp"

#include <algorithm>

namespace kvarc {

OrderedPool::OrderedPool(unsigned threads, std::uint64_t max_bytes_in_flight)
    : max_bytes_(max_bytes_in_flight), max_threads_(std::max(threads, 1u)) {}

OrderedPool::~OrderedPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void OrderedPool::worker() {
  for (;;) {
    std::packaged_task<Commit()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void OrderedPool::push(Work work, std::uint64_t bytes) {
  std::packaged_task<Commit()> task(std::move(work));
  pending_.push_back({task.get_future(), bytes});
  bytes_in_flight_ += bytes;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  // Threads start with the work, so a small archive does not pay for one per core.
  if (threads_.size() < max_threads_) threads_.emplace_back([this] { worker(); });
  wake_.notify_one();
}

void OrderedPool::make_room(std::uint64_t bytes) {
  // A piece larger than the limit still goes, alone. A commit that queues more work must not
  // run the commits after it, which would then run before it ends.
  while (!in_commit_ && !pending_.empty() && bytes_in_flight_ + bytes > max_bytes_) run_oldest();
}

void OrderedPool::submit(Work work, std::uint64_t bytes) {
  make_room(bytes);
  push(std::move(work), bytes);
}

void OrderedPool::then(Commit commit, std::uint64_t bytes) {
  make_room(bytes);
  std::promise<Commit> ready;
  ready.set_value(std::move(commit));
  pending_.push_back({ready.get_future(), bytes});
  bytes_in_flight_ += bytes;
}

void OrderedPool::drain() {
  while (!pending_.empty()) run_oldest();
}

void OrderedPool::run_oldest() {
  Pending front = std::move(pending_.front());
  pending_.pop_front();
  bytes_in_flight_ -= front.bytes;
  const Commit commit = front.commit.get();
  if (!commit) return;
  in_commit_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{in_commit_};
  commit();
}

unsigned worker_count() { return std::max(std::thread::hardware_concurrency(), 1u); }

std::uint64_t bytes_in_flight(unsigned workers, std::uint64_t piece_bytes) {
  const std::uint64_t pieces = workers + workers / 4 + 1;
  return std::max<std::uint64_t>(pieces * piece_bytes, 64u << 20);
}

}  // namespace kvarc
