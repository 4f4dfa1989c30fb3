// kvarc/write_queue.hpp: extracted files written on several threads.
//
// Creating, writing, setting and renaming a small file is a few system calls; one thread doing
// them for every file of a tree besides deciding where each goes is what extraction then waits
// for. The thread that decides (in archive order, see extract.cpp) hands the complete content
// here and goes on, and a few writers put the files in place through the same safe destination
// code (dest.hpp) as any other file. The files of one directory go to one writer: writers in
// one directory would only wait for each other on its lock (measured on ext4 with 8 writers:
// twice the system time of one), while different directories proceed at once.
//
// Order still holds where it matters: an entry whose destination path, or the directory it
// lies in, may name a file still being written (the same name, one that differs only in case,
// a file that the later entry needs as a directory) waits for that write, so it sees the file
// in place and the checks that keep two entries from becoming one file see it too.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kvarc/dest.hpp"

namespace kvarc {

// One complete file to put in place.
struct FileWrite {
  dest::DirectoryPtr parent;
  std::string name;              // in `parent`
  std::string entry_path;        // as the archive names it
  std::string destination_path;  // DESTDIR/entry path, what later entries are compared with
  std::vector<std::uint8_t> content;
  std::uint32_t mode = 0;  // as dest::NewFile sets it
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// What became of a write: the file it made, or why it failed (a message naming the file).
struct WriteDone {
  std::string entry_path;
  std::optional<dest::FileId> id;
  std::string failure;
};

class WriteQueue {
 public:
  // Up to `threads` writers, each started with its first file; the content held waiting is kept
  // under `max_bytes` (one file larger than that still goes, alone).
  WriteQueue(unsigned threads, std::uint64_t max_bytes);
  // Finishes every write queued.
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Queues a file; first waits while the content held would pass the limit.
  void write(FileWrite file);
  // Waits for the writes whose destination path is `destination_path` or one of the
  // directories above it, compared as the most forgiving file system would (ASCII case
  // folded).
  void wait_for(std::string_view destination_path);
  // Waits for every write queued.
  void drain();
  // The writes done since the last call, in the order they ended.
  std::vector<WriteDone> take_done();

 private:
  bool pending_below(const std::string& folded) const;

  std::uint64_t max_bytes_;
  std::mutex mutex_;
  struct Writer {
    std::condition_variable work;  // a file queued, or stopping
    std::deque<FileWrite> queue;
    std::thread thread;
  };
  void writer(Writer& w);

  std::condition_variable progress_;  // the queuing thread: a write ended
  std::vector<Writer> writers_;
  std::multiset<std::string> in_flight_;  // folded destination paths queued or being written
  std::uint64_t bytes_ = 0;
  std::vector<WriteDone> done_;
  bool stopping_ = false;
};

// Writers for an extraction: a few, since the file system rather than the processor is what
// they wait on.
unsigned writer_count();

}  // namespace kvarc
