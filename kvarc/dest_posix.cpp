#include "kvarc/dest.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kvarc/error.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/interrupt.hpp"

namespace kvarc::dest {
namespace {

[[noreturn]] void fail(const std::string& path) { throw Error(path + ": " + std::strerror(errno)); }

int fd_of(const Directory& d) { return int(d.handle()); }

// Set once by the first call, on the thread that opens the destination before any worker
// runs: umask() can only be read by setting it.
std::uint32_t read_mode_mask() {
  if (geteuid() == 0) return 0;
  const mode_t mask = umask(0);
  umask(mask);
  return std::uint32_t(mask);
}

// No wrapper in glibc. Resolves `relative` below `parent` and refuses any link on the way,
// magic /proc links included, and any ".." out of it.
int open_beneath(int parent, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    const long fd = syscall(SYS_openat2, parent, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EINTR) return int(fd);
  }
}

Kind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return Kind::file;
  if (S_ISDIR(mode)) return Kind::directory;
  if (S_ISLNK(mode)) return Kind::link;
  return Kind::other;
}

}  // namespace

Directory::~Directory() { ::close(int(handle_)); }

std::uint32_t mode_mask() {
  static const std::uint32_t mask = read_mode_mask();
  return mask;
}

DirectoryPtr open_destination(const std::string& path) {
  mode_mask();
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) fail(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path);
  return std::make_shared<const Directory>(fd, path);
}

DirectoryPtr open_subdirectory(const DirectoryPtr& parent, const std::string& name, bool make,
                               bool& made) {
  const std::string path = parent->path() + "/" + name;
  made = false;
  // A second try after making it, and one more should another process remove it in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // O_NOFOLLOW with O_DIRECTORY refuses a link in the name's place (ENOTDIR or ELOOP).
    const int fd =
        openat(fd_of(*parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return std::make_shared<const Directory>(fd, path);
    if (errno == ENOTDIR || errno == ELOOP) return nullptr;
    if (errno != ENOENT) fail(path);
    if (!make) return nullptr;
    if (mkdirat(fd_of(*parent), name.c_str(), 0777) == 0)
      made = true;
    else if (errno != EEXIST)
      fail(path);
  }
  fail(path);
}

DirectoryPtr open_below(const DirectoryPtr& parent, const std::string& relative) {
  // Kernels without openat2 (ENOSYS) and every refusal take the walk one component at a time.
  const int fd = open_beneath(fd_of(*parent), relative);
  if (fd < 0) return nullptr;
  return std::make_shared<const Directory>(fd, parent->path() + "/" + relative);
}

Found find(const Directory& parent, const std::string& name) {
  struct stat st {};
  if (fstatat(fd_of(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    fail(parent.path() + "/" + name);
  }
  return {kind_of(st.st_mode), {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}};
}

void set_directory_mode_and_time(const Directory& directory, std::optional<std::uint32_t> mode,
                                 std::int64_t seconds, std::uint32_t nanoseconds) {
  fs::set_handle_mode_and_time(directory.handle(), mode, seconds, nanoseconds, directory.path());
}

NewFile::NewFile(DirectoryPtr parent, std::string name)
    : parent_(std::move(parent)), name_(std::move(name)) {
  constexpr unsigned kAttempts = 100;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_ = name_ + ".kvarc-tmp" + (attempt ? std::to_string(attempt) : std::string());
    // Owner only until the stored mode is set on the complete file.
    int error = 0;
    const bool made = create_removed_on_interrupt(parent_->path() + "/" + temporary_, [&] {
      const int fd = openat(fd_of(*parent_), temporary_.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) handle_ = fd;
      error = errno;
      return fd >= 0;
    });
    if (made) return;
    errno = error;
    if (errno != EEXIST) fail(parent_->path() + "/" + name_);
  }
  throw Error(parent_->path() + "/" + name_ + ": no free temporary name beside it");
}

NewFile::~NewFile() {
  if (committed_) return;
  forget_on_interrupt(parent_->path() + "/" + temporary_);
  if (handle_ >= 0) ::close(int(handle_));
  remove_temporary();
}

void NewFile::remove_temporary() { unlinkat(fd_of(*parent_), temporary_.c_str(), 0); }

void NewFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  fs::write_handle_at(handle_, offset, data, parent_->path() + "/" + name_);
}

void NewFile::set_mode_and_time(std::uint32_t mode, std::int64_t seconds,
                                std::uint32_t nanoseconds) {
  fs::set_handle_mode_and_time(handle_, mode, seconds, nanoseconds, parent_->path() + "/" + name_);
}

FileId NewFile::id() {
  struct stat st {};
  if (fstat(int(handle_), &st) != 0) fail(parent_->path() + "/" + name_);
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

void NewFile::commit() {
  const int fd = int(handle_);
  handle_ = -1;
  if (::close(fd) != 0) fail(parent_->path() + "/" + name_);
  if (renameat(fd_of(*parent_), temporary_.c_str(), fd_of(*parent_), name_.c_str()) != 0)
    fail(parent_->path() + "/" + name_);
  committed_ = true;
  forget_on_interrupt(parent_->path() + "/" + temporary_);
}

}  // namespace kvarc::dest
