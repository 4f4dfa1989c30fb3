/*
 * Resolves slash-separated relative paths to open directories below one destination root, creating
 * missing ones on request. The lookups share one walk, which remembers the last directory reached
 * and resumes there for paths beneath it. Directories it creates are recorded by root-relative
 * path.
 */
#include "kvarc/dest.hpp"

namespace kvarc::dest {

Tree::Tree(const std::string& destination) : root_(open_destination(destination)) {}

DirectoryPtr Tree::parent_of(std::string_view path, std::string& blocked) {
  const std::size_t slash = path.rfind('/');
  return walk(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash), true,
              blocked);
}

DirectoryPtr Tree::directory(std::string_view path, std::string& blocked) {
  return walk(path, true, blocked);
}

DirectoryPtr Tree::reopen(std::string_view path) {
  std::string blocked;
  return walk(path, false, blocked);
}

DirectoryPtr Tree::walk(std::string_view relative, bool make, std::string& blocked) {
  if (relative.empty()) return root_;
  if (last_ && relative == last_path_) return last_;
  // Entries come in tree order: most start where the last walk ended.
  DirectoryPtr at = root_;
  std::size_t start = 0;
  // The slash test keeps "a/bc" from counting as below "a/b"; for "a/b/c" the walk resumes at
  // offset 4.
  if (last_ && relative.size() > last_path_.size() && relative.starts_with(last_path_) &&
      relative[last_path_.size()] == '/') {
    at = last_;
    start = last_path_.size() + 1;
  }
  // Null is no failure yet: the loop then goes component by component, which can create
  // directories and tells which one blocks.
  DirectoryPtr found = open_below(at, std::string(relative.substr(start)));
  while (!found) {
    const std::size_t slash = relative.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? relative.size() : slash;
    bool made = false;
    DirectoryPtr next =
        open_subdirectory(at, std::string(relative.substr(start, end - start)), make, made);
    if (!next) {
      blocked = root_->path() + "/" + std::string(relative.substr(0, end));
      return nullptr;
    }
    if (made) made_.insert(std::string(relative.substr(0, end)));
    if (end == relative.size()) found = next;
    at = std::move(next);
    start = end + 1;
  }
  // Reached only on success, so a failed walk leaves the remembered path and directory matching.
  last_path_ = std::string(relative);
  last_ = found;
  return found;
}

}  // namespace kvarc::dest
