// kvarc/dest.hpp: the destination of an extraction, reached only through open directory
// handles. Every name is resolved one component at a time below a held handle of DESTDIR and
// never through a link, and files are created, set and renamed relative to their parent's
// handle, so nothing another process does to the tree while kvarc works can send a write
// outside DESTDIR. One implementation per platform (dest_posix.cpp, dest_win32.cpp); the walk
// from DESTDIR to an entry's directory is shared (dest_tree.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace kvarc::dest {

// Which file a name leads to: equal for two names of one file (a hard link, or a name the
// file system folds onto another, such as "README" and "readme" on Windows).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  auto operator<=>(const FileId&) const = default;
};

enum class Kind { missing, file, link, directory, other };

struct Found {
  Kind kind = Kind::missing;
  FileId id;
};

// An open directory at or below DESTDIR, closed by its destructor.
class Directory {
 public:
  Directory(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Directory();
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  std::intptr_t handle() const { return handle_; }
  // DESTDIR/a/b, for messages only: nothing is ever opened through it.
  const std::string& path() const { return path_; }

 private:
  std::intptr_t handle_;
  std::string path_;
};

using DirectoryPtr = std::shared_ptr<const Directory>;

// DESTDIR, made when missing (0777 less the umask on POSIX). A link named as DESTDIR is
// followed: the user named it.
DirectoryPtr open_destination(const std::string& path);

// The subdirectory `name` of `parent`, never through a link, made when missing and `make`
// (0777 less the umask); `made` says whether this call made it. Nothing when the name is
// anything but a real directory. Throws Error for any other failure.
DirectoryPtr open_subdirectory(const DirectoryPtr& parent, const std::string& name, bool make,
                               bool& made);

// Several components at once ("a/b/c") where the platform can resolve them in one step without
// following links; nothing when it cannot, when a component is missing or is not a directory.
DirectoryPtr open_below(const DirectoryPtr& parent, const std::string& relative);

// What `name` in `parent` is, links not followed.
Found find(const Directory& parent, const std::string& name);

// Sets a directory's time, and its mode when given.
void set_directory_mode_and_time(const Directory& directory, std::optional<std::uint32_t> mode,
                                 std::int64_t seconds, std::uint32_t nanoseconds);

// Permission bits that extraction must leave out of a stored mode: the umask, or nothing when
// running as root (like tar). Set-user-id, set-group-id and sticky are never restored anyway.
std::uint32_t mode_mask();

inline std::uint32_t extracted_mode(std::uint32_t stored, std::uint32_t mask) {
  return stored & 0777 & ~mask;
}

// A file written under a temporary name beside `name` in `parent` ("name.kvarc-tmp", then with
// a number) and renamed over `name` only when complete; removed through its parent's handle
// otherwise. Windows writes a name that does not exist yet in place, created exclusively, and
// removes it through its own handle when it is not completed.
class NewFile {
 public:
  NewFile(DirectoryPtr parent, std::string name);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  void write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Permission bits as the platform keeps them (only read-only on Windows).
  void set_mode_and_time(std::uint32_t mode, std::int64_t seconds, std::uint32_t nanoseconds);
  FileId id();
  // Closes the file and renames it over `name`: a file or a link there is replaced, never
  // written through or changed.
  void commit();

 private:
  void remove_temporary();

  DirectoryPtr parent_;
  std::string name_;
  std::string temporary_;
  std::intptr_t handle_ = -1;
  bool committed_ = false;
};

// The directories of one extraction. Resolves an entry's directory from DESTDIR component by
// component, making what is missing, and keeps the last one open, so the entries of one
// directory do not walk again; at most a few handles are open however deep the tree.
class Tree {
 public:
  explicit Tree(const std::string& destination);

  // The directory of the components of `path` (a checked entry path) before its last, made
  // where missing. Nothing when one of them is not a real directory: `blocked` then names it
  // (DESTDIR/a/b).
  DirectoryPtr parent_of(std::string_view path, std::string& blocked);
  // The directory `path` itself, made when missing, as parent_of.
  DirectoryPtr directory(std::string_view path, std::string& blocked);
  // Whether this extraction made the directory `path`.
  bool made(const std::string& path) const { return made_.contains(path); }
  // A directory opened again without making anything; nothing when it is gone or not a
  // real directory any more.
  DirectoryPtr reopen(std::string_view path);

  const std::string& destination() const { return root_->path(); }

 private:
  DirectoryPtr walk(std::string_view relative, bool make, std::string& blocked);

  DirectoryPtr root_;
  std::string last_path_;
  DirectoryPtr last_;
  std::set<std::string> made_;
};

}  // namespace kvarc::dest
