/*
 * Opens, describes and reads files through POSIX calls. A stat of a path and an fstat of an open
 * descriptor go through one conversion, so their snapshots can be compared field by field.
 */
#include "kvarc/source.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kvarc/error.hpp"

namespace kvarc::source {
namespace {

[[noreturn]] void fail(const std::string& path) { throw Error(path + ": " + std::strerror(errno)); }

Snapshot snapshot_of(const struct stat& st) {
  Snapshot s;
  s.status.kind = S_ISREG(st.st_mode)   ? fs::Kind::file
                  : S_ISDIR(st.st_mode) ? fs::Kind::directory
                                        : fs::Kind::other;
  // Keeps the setuid, setgid and sticky bits along with the nine permission bits.
  s.status.mode = std::uint32_t(st.st_mode & 07777);
  s.status.mtime_seconds = st.st_mtim.tv_sec;
  s.status.mtime_nanoseconds = std::uint32_t(st.st_mtim.tv_nsec);
  s.status.size = s.status.kind == fs::Kind::file ? std::uint64_t(st.st_size) : 0;
  s.identity = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  return s;
}

}  // namespace

std::optional<Snapshot> follow(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A dangling link ends here too, since stat reports ENOENT for its missing target.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    fail(path);
  }
  return snapshot_of(st);
}

Input Input::open(const std::string& path, Links links) {
  // O_NONBLOCK: a pipe put in the file's place since the walk would otherwise wait for a writer.
  const int nofollow = links == Links::refuse ? O_NOFOLLOW : 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | nofollow);
  if (fd < 0) fail(path);
  // The descriptor gets its owner before the check, so the throw below closes it. The check asks
  // the descriptor, not the path, and so concerns the very file that will be read.
  Input in(fd, path);
  if (in.snapshot().status.kind != fs::Kind::file) throw Error(path + ": not a regular file");
  return in;
}

Input::~Input() {
  if (handle_ >= 0) ::close(int(handle_));
}

Snapshot Input::snapshot() {
  struct stat st {};
  if (fstat(int(handle_), &st) != 0) fail(path_);
  return snapshot_of(st);
}

std::size_t Input::read(std::span<std::uint8_t> buffer) {
  return fs::read_handle(handle_, buffer, path_);
}

}  // namespace kvarc::source
