#include "kvarcwrap/fs.hpp"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kvarcwrap {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kProgramSuffixes[] = {"", ".exe"};

struct ErrnoOf {
  DWORD error;
  int errnum;
};

constexpr ErrnoOf kErrnos[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},   {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_NOT_SAME_DEVICE, EXDEV},   {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
};

// The C library's error number for a system error, EACCES for the rest.
int errno_of(DWORD error) {
  for (const ErrnoOf& e : kErrnos)
    if (e.error == error) return e.errnum;
  return EACCES;
}

bool stat_of(const std::string& path, struct _stati64& st) {
  return ::_stati64(path.c_str(), &st) == 0;
}

}  // namespace

std::string_view path_separators() { return "/\\:"; }

std::span<const std::string_view> program_suffixes() { return kProgramSuffixes; }

char path_list_separator() { return ';'; }

std::int64_t tell_file(std::FILE* file) { return _ftelli64(file); }

bool seek_file(std::FILE* file, std::int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

bool can_stat(const std::string& path) {
  struct _stati64 st {};
  return stat_of(path, st);
}

bool is_regular_file(const std::string& path) {
  struct _stati64 st {};
  return stat_of(path, st) && (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool is_executable(const std::string& path) {
  struct _stati64 st {};
  return stat_of(path, st) && (st.st_mode & _S_IFMT) != _S_IFDIR;
}

std::int64_t file_size(const std::string& path) {
  struct _stati64 st {};
  return stat_of(path, st) ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool make_dir(const std::string& path) { return ::_mkdir(path.c_str()) == 0; }

// No mkdtemp here: up to 100 names from the process id and the millisecond clock. Only a name
// that is taken leads to the next attempt; any other failure is reported as it is.
bool make_temp_dir(std::string& path) {
  const std::size_t digits = path.size() - 6;
  const auto pid = static_cast<std::uint32_t>(::_getpid());
  const auto ticks = static_cast<std::uint32_t>(::GetTickCount64());
  for (std::uint32_t k = 0; k < 100; ++k) {
    const std::uint32_t n = (k * 40503u + pid - ticks * 1640531535u) % 1000000u;
    char six[8];
    std::snprintf(six, sizeof six, "%06u", static_cast<unsigned>(n));
    path.replace(digits, 6, six);
    if (make_dir(path)) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool alias_file(const std::string& from, const std::string& alias) {
  std::error_code ec;
  return stdfs::copy_file(from, alias, ec) && !ec;
}

// Without MOVEFILE_COPY_ALLOWED: a copy onto the output is what the caller must avoid.
bool replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  errno = errno_of(GetLastError());
  return false;
}

std::FILE* create_new_file(const std::string& path) {
  const int fd =
      ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) ::_close(fd);
  return file;
}

bool sync_file(std::FILE* file) {
  return std::fflush(file) == 0 && ::_commit(::_fileno(file)) == 0;
}

// Windows has no mv or rm to hand the work to.
void move_tree(const std::string& from, const std::string& to) {
  std::error_code ec;
  stdfs::rename(from, to, ec);
}

void remove_tree(const std::string& dir) {
  std::error_code ec;
  stdfs::remove_all(dir, ec);
}

}  // namespace kvarcwrap
