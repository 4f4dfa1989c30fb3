#include "kvarc/write_queue.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "kvarc/error.hpp"
#include "kvarc/pool.hpp"

namespace kvarc {
namespace {

std::string folded(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

dest::FileId put_in_place(const FileWrite& f) {
  dest::NewFile out(f.parent, f.name);
  out.write_at(0, f.content);
  out.set_mode_and_time(f.mode, f.seconds, f.nanoseconds);
  const dest::FileId id = out.id();
  out.commit();
  return id;
}

}  // namespace

WriteQueue::WriteQueue(unsigned threads, std::uint64_t max_bytes)
    : max_bytes_(max_bytes), writers_(std::max(threads, 1u)) {}

WriteQueue::~WriteQueue() {
  drain();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (Writer& w : writers_) {
    w.work.notify_one();
    if (w.thread.joinable()) w.thread.join();
  }
}

void WriteQueue::writer(Writer& w) {
  for (;;) {
    FileWrite file;
    {
      std::unique_lock lock(mutex_);
      w.work.wait(lock, [&] { return stopping_ || !w.queue.empty(); });
      if (w.queue.empty()) return;
      file = std::move(w.queue.front());
      w.queue.pop_front();
    }
    WriteDone done{file.entry_path, std::nullopt, {}};
    try {
      done.id = put_in_place(file);
    } catch (const Error& e) {
      done.failure = e.what();
    }
    const std::uint64_t size = file.content.size();
    const std::string key = folded(file.destination_path);
    file = {};
    {
      std::lock_guard lock(mutex_);
      in_flight_.erase(in_flight_.find(key));
      bytes_ -= size;
      done_.push_back(std::move(done));
    }
    progress_.notify_all();
  }
}

void WriteQueue::write(FileWrite file) {
  const std::uint64_t size = file.content.size();
  Writer& w = writers_[std::hash<std::string>{}(file.parent->path()) % writers_.size()];
  {
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [&] { return bytes_ == 0 || bytes_ + size <= max_bytes_; });
    bytes_ += size;
    in_flight_.insert(folded(file.destination_path));
    w.queue.push_back(std::move(file));
    if (!w.thread.joinable()) w.thread = std::thread([this, &w] { writer(w); });
  }
  w.work.notify_one();
}

bool WriteQueue::pending_below(const std::string& path) const {
  for (std::size_t end = path.find('/'); end != std::string::npos; end = path.find('/', end + 1))
    if (in_flight_.contains(path.substr(0, end))) return true;
  return in_flight_.contains(path);
}

void WriteQueue::wait_for(std::string_view destination_path) {
  const std::string key = folded(destination_path);
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [&] { return !pending_below(key); });
}

void WriteQueue::drain() {
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [this] { return in_flight_.empty(); });
}

std::vector<WriteDone> WriteQueue::take_done() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

unsigned writer_count() { return std::min(worker_count(), 8u); }

}  // namespace kvarc
