#include "kvarc/fs.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kvarc/error.hpp"

namespace kvarc::fs {

const bool kWindowsNames = false;

namespace {

[[noreturn]] void fail(const std::string& path) { throw Error(path + ": " + std::strerror(errno)); }

Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return Kind::file;
  if (S_ISDIR(mode)) return Kind::directory;
  if (S_ISLNK(mode)) return Kind::symlink;
  return Kind::other;
}

struct DirClose {
  void operator()(DIR* d) const { closedir(d); }
};

timespec to_timespec(std::int64_t seconds, std::uint32_t nanoseconds) {
  timespec t{};
  t.tv_sec = time_t(seconds);
  t.tv_nsec = long(nanoseconds);
  return t;
}

}  // namespace

std::optional<Status> status(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail(path);
  }
  Status s;
  s.kind = kind_of(st.st_mode);
  s.mode = std::uint32_t(st.st_mode & 07777);
  s.mtime_seconds = st.st_mtim.tv_sec;
  s.mtime_nanoseconds = std::uint32_t(st.st_mtim.tv_nsec);
  s.size = std::uint64_t(st.st_size);
  return s;
}

std::vector<std::string> list_directory(const std::string& path) {
  std::unique_ptr<DIR, DirClose> dir(opendir(path.c_str()));
  if (!dir) fail(path);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) fail(path);
  std::sort(names.begin(), names.end());
  return names;
}

std::string absolute_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) fail(path);
  return resolved.get();
}

File File::open_read(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) fail(path);
  return File(fd, path);
}

std::optional<File> File::create_new(const std::string& path, Access access) {
  // The kernel applies the umask to the shared mode, as for any program's new file.
  const mode_t mode = access == Access::owner_only ? 0600 : 0666;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) return std::nullopt;
  if (fd < 0) fail(path);
  return File(fd, path);
}

File File::open_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail(path);
  return File(fd, path);
}

File::~File() {
  if (handle_ >= 0) ::close(int(handle_));
}

std::size_t read_handle(std::intptr_t handle, std::span<std::uint8_t> buffer,
                        const std::string& path) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::read(int(handle), buffer.data() + done, buffer.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path);
    if (got == 0) break;
    done += std::size_t(got);
  }
  return done;
}

void write_handle_at(std::intptr_t handle, std::uint64_t offset, std::span<const std::uint8_t> data,
                     const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t put =
        ::pwrite(int(handle), data.data() + done, data.size() - done, off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail(path);
    done += std::size_t(put);
  }
}

void set_handle_mode_and_time(std::intptr_t handle, std::optional<std::uint32_t> mode,
                              std::int64_t seconds, std::uint32_t nanoseconds,
                              const std::string& path) {
  if (mode && fchmod(int(handle), mode_t(*mode)) != 0) fail(path);
  const timespec times[2] = {to_timespec(seconds, nanoseconds), to_timespec(seconds, nanoseconds)};
  if (futimens(int(handle), times) != 0) fail(path);
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
  return read_handle(handle_, buffer, path_);
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got =
        ::pread(int(handle_), buffer.data() + done, buffer.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail(path_);
    if (got == 0) break;
    done += std::size_t(got);
  }
  return done;
}

void File::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  write_handle_at(handle_, offset, data, path_);
}

std::uint64_t File::size() {
  struct stat st {};
  if (fstat(int(handle_), &st) != 0) fail(path_);
  return std::uint64_t(st.st_size);
}

void File::set_mode_and_time(std::uint32_t mode, std::int64_t seconds, std::uint32_t nanoseconds) {
  set_handle_mode_and_time(handle_, mode & 0777, seconds, nanoseconds, path_);
}

void File::close() {
  const int fd = int(handle_);
  handle_ = -1;
  if (::close(fd) != 0) fail(path_);
}

bool make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  fail(path);
}

void rename_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail(to);
}

void remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path);
}

}  // namespace kvarc::fs
