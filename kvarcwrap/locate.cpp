#include "kvarcwrap/locate.hpp"

#include "kvarcwrap/fs.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kvarcwrap {

namespace {

bool find_program(const std::string& candidate, std::string& found) {
  for (const std::string_view suffix : program_suffixes()) {
    std::string path = candidate + std::string(suffix);
    if (is_executable(path)) {
      found = std::move(path);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string find_kvarc() {
  std::string found;
  const char* env = std::getenv("KVARC_BIN");
  if (env != nullptr && *env != '\0' && is_executable(env)) return env;
  // Beside byteowl, where every build and install puts the archiver, and never in the current
  // directory: an extracted archive may have left a program there.
  std::string own_dir = executable_dir();
  if (!own_dir.empty()) {
    if (own_dir.back() != '/' && own_dir.back() != '\\') own_dir += '/';
    // The system's own program ending, if it has one: only that makes a file a program there.
    const std::string ending(program_suffixes().back());
    for (const char* name : {"kvarc-bin", "kvarc"})
      if (std::string path = own_dir + name + ending; is_executable(path)) return path;
  }
  for (const std::string& dir : path_entries())
    if (find_program(dir + "/kvarc", found)) return found;
  return {};
}

void print_kvarc_not_found() {
  std::fputs(
      "kvarc-wrap: no kvarc binary found (set KVARC_BIN, put kvarc-bin\n"
      "  beside the app, or install kvarc on PATH).\n"
      "  Source: https://github.com/byteowl/kvarc\n"
      "  Release: https://github.com/byteowl/kvarc/releases\n"
      "  Runtime needs liblz.so.1 (Debian/Ubuntu: liblz1 package).\n",
      stderr);
}

int need_kvarc(std::string& out) {
  out = find_kvarc();
  if (!out.empty()) return 0;
  print_kvarc_not_found();
  return 2;
}

}  // namespace kvarcwrap
