#include "kvarcwrap/fs.hpp"

#include "kvarcwrap/run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kvarcwrap {

namespace {

constexpr std::string_view kProgramSuffixes[] = {""};

}  // namespace

std::string_view path_separators() { return "/"; }

std::span<const std::string_view> program_suffixes() { return kProgramSuffixes; }

char path_list_separator() { return ':'; }

std::int64_t tell_file(std::FILE* file) { return ftello(file); }

bool seek_file(std::FILE* file, std::int64_t offset, int whence) {
  return fseeko(file, offset, whence) == 0;
}

bool can_stat(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable(const std::string& path) {
  struct stat st {};
  return ::access(path.c_str(), X_OK) == 0 && ::stat(path.c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

std::int64_t file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool make_dir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool make_temp_dir(std::string& path) { return ::mkdtemp(path.data()) != nullptr; }

bool alias_file(const std::string& from, const std::string& alias) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::absolute(from, ec);
  return !ec && ::symlink(target.c_str(), alias.c_str()) == 0;
}

bool replace_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::FILE* create_new_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool sync_file(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

void move_tree(const std::string& from, const std::string& to) { run_argv({"mv", from, to}); }

void remove_tree(const std::string& dir) { run_argv({"rm", "-rf", "--", dir}); }

}  // namespace kvarcwrap
