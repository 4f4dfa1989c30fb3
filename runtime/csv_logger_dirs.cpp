#include "runtime/csv_logger_dirs.hpp"

#include <string>

#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace {

void make_directory(const std::string& path) {
#if defined(_WIN32)
  _mkdir(path.c_str());
#else
  mkdir(path.c_str(), 0777);
#endif
}

}  // namespace

void wf_create_parent_dirs(std::string_view path) {
  const std::size_t last_slash = path.rfind('/');
  if (last_slash == std::string_view::npos || last_slash == 0) return;
  const std::string_view dir = path.substr(0, last_slash);
  std::string prefix;
  for (std::size_t i = 0; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') {
      prefix += dir[i];
      continue;
    }
    if (!prefix.empty() && prefix != ".") make_directory(prefix);
    prefix += '/';
  }
}
