#include "kvarcwrap/fs.hpp"

#include "kvarcwrap/interrupt.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kvarcwrap {

namespace stdfs = std::filesystem;

void print_system_error(std::FILE* err, const std::string& prefix, int errnum) {
  if (prefix.empty())
    std::fprintf(err, "%s\n", std::strerror(errnum));
  else
    std::fprintf(err, "%s: %s\n", prefix.c_str(), std::strerror(errnum));
}

std::vector<std::string> path_entries() {
  std::vector<std::string> entries;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t end = rest.find(path_list_separator());
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!entry.empty()) entries.emplace_back(entry);
  }
  return entries;
}

namespace {

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// The first free name of the form "TO.kvarc-tmp", "TO.kvarc-tmp1", ... created for writing.
std::FILE* create_beside(const std::string& to, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = to + ".kvarc-tmp" + (attempt == 0 ? "" : std::to_string(attempt));
    if (std::FILE* file = create_new_file(name)) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

bool copy_into_place(const std::string& from, const std::string& to, std::string& reason) {
  const FileCloser in{std::fopen(from.c_str(), "rb")};
  if (in.file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::string temporary;
  FileCloser out{create_beside(to, temporary)};
  if (out.file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  const auto fail = [&](int errnum) {
    reason = errnum != 0 ? std::strerror(errnum) : "interrupted";
    std::fclose(out.file);
    out.file = nullptr;
    std::remove(temporary.c_str());
    return false;
  };
  std::vector<char> buffer(1 << 16);
  for (;;) {
    if (interrupted()) return fail(0);
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.file);
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, out.file) != got) return fail(errno);
  }
  if (std::ferror(in.file)) return fail(errno);
  if (!sync_file(out.file)) return fail(errno);
  const int closed = std::fclose(out.file);
  out.file = nullptr;
  if (closed != 0 || !replace_file(temporary, to)) {
    const int errnum = errno;
    std::remove(temporary.c_str());
    reason = std::strerror(errnum);
    return false;
  }
  return true;
}

bool move_into_place(const std::string& from, const std::string& to, std::string& reason) {
  if (replace_file(from, to)) return true;
  // The temporary directory is often on another file system than the output.
  if (!copy_into_place(from, to, reason)) return false;
  std::remove(from.c_str());
  return true;
}

std::vector<LeftOut> remove_unarchivable(const std::string& dir) {
  std::vector<LeftOut> left_out;
  std::vector<stdfs::path> found;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const stdfs::file_status st = it->symlink_status(ec);
    if (ec || stdfs::is_regular_file(st) || stdfs::is_directory(st)) continue;
    found.push_back(it->path());
    left_out.push_back({it->path().lexically_relative(dir).generic_string(),
                        stdfs::is_symlink(st) ? "symbolic link" : "special file"});
  }
  for (const stdfs::path& path : found) stdfs::remove(path, ec);
  std::sort(left_out.begin(), left_out.end(),
            [](const LeftOut& a, const LeftOut& b) { return a.name < b.name; });
  return left_out;
}

std::vector<std::string> regular_files_below(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path().string());
  return files;
}

}  // namespace kvarcwrap
