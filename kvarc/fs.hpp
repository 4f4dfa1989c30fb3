// kvarc/fs.hpp: the file system as kvarc needs it, one implementation per platform
// (fs_posix.cpp, fs_win32.cpp). Paths are UTF-8 on both. Failures throw Error("PATH: reason").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kvarc::fs {

// True where names follow Windows' rules (see check_entry_path).
extern const bool kWindowsNames;

enum class Kind { file, directory, symlink, other };

struct Status {
  Kind kind = Kind::other;
  std::uint32_t mode = 0;  // permission bits
  std::int64_t mtime_seconds = 0;
  std::uint32_t mtime_nanoseconds = 0;
  std::uint64_t size = 0;
};

// The status of the name itself, never of what a link points to; nothing when it does not
// exist. Throws for any other failure.
std::optional<Status> status(const std::string& path);

// The names in a directory, without "." and "..", in byte order.
std::vector<std::string> list_directory(const std::string& path);

// The absolute, normalised form of a path that exists.
std::string absolute_path(const std::string& path);

// Who may read a new file. An archive is a new file like any other (0666 less the umask on
// POSIX); an extracted file stays the owner's until its stored mode is set on the complete file.
enum class Access { owner_only, like_any_new_file };

// An open file, closed by its destructor.
class File {
 public:
  static File open_read(const std::string& path);
  // Creates a new regular file; nothing when the name exists in any form, links included.
  static std::optional<File> create_new(const std::string& path, Access access);
  // A directory, to set its mode and time; refuses a link in its place.
  static File open_directory(const std::string& path);
  // Moving leaves the source without a handle (-1), so only one destructor closes it.
  File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = -1;
  }
  File& operator=(File&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(path_, other.path_);
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Sequential read: bytes read, fewer only at the end of the file.
  std::size_t read(std::span<std::uint8_t> buffer);
  // Positioned read and write. Use either these or read() on one file, not both.
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
  std::uint64_t size();
  void set_mode_and_time(std::uint32_t mode, std::int64_t seconds, std::uint32_t nanoseconds);
  // Flushes and closes, reporting what a close would lose.
  void close();
  // The name failures are reported under (a temporary file's are its final name's).
  void name_in_messages(std::string name) { path_ = std::move(name); }

 private:
  File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_ = -1;
  std::string path_;
};

// Reads through an open handle until `buffer` is full or the file ends: bytes read. Failures
// name `path`.
std::size_t read_handle(std::intptr_t handle, std::span<std::uint8_t> buffer,
                        const std::string& path);
// Writes all of `data` at `offset` through an open handle. Failures name `path`.
void write_handle_at(std::intptr_t handle, std::uint64_t offset, std::span<const std::uint8_t> data,
                     const std::string& path);
// Sets the modification time of the file or directory open at `handle`, and its mode when one is
// given: on POSIX the permission bits (the access time too is set), on Windows the read-only
// attribute from the owner's write bit, and only a file's. Failures name `path`.
void set_handle_mode_and_time(std::intptr_t handle, std::optional<std::uint32_t> mode,
                              std::int64_t seconds, std::uint32_t nanoseconds,
                              const std::string& path);

// Creates one directory; false when the name exists already (in any form).
bool make_directory(const std::string& path);
// Replaces `to` (a file or a link, never followed) by `from`.
void rename_replace(const std::string& from, const std::string& to);
// Removes a file; silent when it is gone already.
void remove_file(const std::string& path);

}  // namespace kvarc::fs
