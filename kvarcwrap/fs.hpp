#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvarcwrap {

// What perror prints: "prefix: reason", or the reason alone for an empty prefix.
void print_system_error(std::FILE* err, const std::string& prefix, int errnum);

// Whether the file status of `path` can be read.
bool can_stat(const std::string& path);
bool is_regular_file(const std::string& path);

// A file that may be started as a program: the execute test passes and it is no directory.
// Windows has no execute permission, so there any existing non-directory passes.
bool is_executable(const std::string& path);

// The characters that end a directory name in a path: "/" on POSIX; "/", "\\" and the drive's
// ":" on Windows.
std::string_view path_separators();

// The endings a program's file name may take, tried in order: none on POSIX; none, then ".exe"
// on Windows, whose programs are named with it.
std::span<const std::string_view> program_suffixes();

// What separates the entries of PATH: ";" on Windows, where a ":" is part of a drive name;
// ":" on POSIX.
char path_list_separator();

// The non-empty entries of PATH, in order.
std::vector<std::string> path_entries();

// 64-bit positions in a C stream on every system.
std::int64_t tell_file(std::FILE* file);
bool seek_file(std::FILE* file, std::int64_t offset, int whence);

// Size in bytes from the file status, -1 when it cannot be read.
std::int64_t file_size(const std::string& path);

// One directory level; false when it could not be made (errno tells why).
bool make_dir(const std::string& path);

// Replaces the trailing "XXXXXX" of `path` by six digits and creates that directory, which
// must not exist yet. False with errno set on failure.
bool make_temp_dir(std::string& path);

// Gives the standard tools `from` under the harmless name `alias`: a symbolic link to it where
// links are cheap, a copy otherwise.
bool alias_file(const std::string& from, const std::string& alias);

// Renames a directory tree; the outcome is not reported.
void move_tree(const std::string& from, const std::string& to);

// Removes a directory tree and everything in it.
void remove_tree(const std::string& dir);

// Puts the finished file `from` at `to`, replacing a file there, across file systems too. `to`
// is either the old file or the complete new one, whatever happens on the way (a full disk, an
// interruption): a copy goes to a new name beside it first.
bool move_into_place(const std::string& from, const std::string& to, std::string& reason);

// Copies `from` to a new file beside `to` and renames it onto `to` once it is complete. On any
// failure the new file is removed and `to` is left as it was.
bool copy_into_place(const std::string& from, const std::string& to, std::string& reason);

// Renames a file onto `to`, replacing a file there, on one file system.
bool replace_file(const std::string& from, const std::string& to);

// Creates `path`, which must not exist yet, for writing in binary; null with errno set when not.
std::FILE* create_new_file(const std::string& path);

// Writes what the stream holds through to the disk; false with errno set when that fails.
bool sync_file(std::FILE* file);

// An entry below a directory that the archiver leaves out: a symbolic link or a special file.
struct LeftOut {
  std::string name;  // relative to the directory, with "/" between the parts
  const char* kind;  // "symbolic link" or "special file"
};

// Removes every such entry below `dir` and names it, in the order of the names; links are
// removed, not followed.
std::vector<LeftOut> remove_unarchivable(const std::string& dir);

// The regular files anywhere below `dir`; symbolic links are not followed or counted.
std::vector<std::string> regular_files_below(const std::string& dir);

}  // namespace kvarcwrap
