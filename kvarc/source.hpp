// kvarc/source.hpp: the files a create reads, described by their open handles, so that what
// is stored is what was read; one implementation per platform (source_posix.cpp,
// source_win32.cpp). Failures throw Error("PATH: reason").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "kvarc/fs.hpp"

namespace kvarc::source {

// Which file a name leads to: device and inode, or volume and file index.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const Identity&) const = default;
};

struct Snapshot {
  fs::Status status;
  Identity identity;
};

// What `path` leads to, through a link: SRC is what the user named, so a link there is
// followed once. A pipe or device is Kind::other (it is never opened for reading). Nothing
// when the name or the link's target does not exist.
std::optional<Snapshot> follow(const std::string& path);

// Whether opening goes through a link in the name's place: only for SRC itself.
enum class Links { refuse, follow };

// A regular file open for reading. Opening never waits on a pipe or a device: anything but a
// regular file is refused with "PATH: not a regular file".
class Input {
 public:
  static Input open(const std::string& path, Links links);
  Input(Input&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
  }
  Input& operator=(Input&&) = delete;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // The open file's size, mode, time and identity now.
  Snapshot snapshot();
  // Sequential read: bytes read, fewer only at the end of the file.
  std::size_t read(std::span<std::uint8_t> buffer);

 private:
  Input(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;
  std::string path_;
};

}  // namespace kvarc::source
