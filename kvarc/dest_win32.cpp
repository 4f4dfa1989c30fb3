#include "kvarc/dest.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include <windows.h>
#include <winternl.h>

#include "kvarc/error.hpp"
#include "kvarc/fs.hpp"
#include "kvarc/fs_win32.hpp"
#include "kvarc/interrupt.hpp"

// In ntdll, which the headers of this toolchain do not declare.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID,
                                               PIO_STATUS_BLOCK, PVOID, ULONG,
                                               FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING,
                                               BOOLEAN);

namespace kvarc::dest {
namespace {

constexpr NTSTATUS kNameNotFound = NTSTATUS(0xC0000034L);
constexpr NTSTATUS kNameCollision = NTSTATUS(0xC0000035L);
constexpr NTSTATUS kPathNotFound = NTSTATUS(0xC000003AL);
constexpr NTSTATUS kNotADirectory = NTSTATUS(0xC0000103L);
constexpr NTSTATUS kIsADirectory = NTSTATUS(0xC00000BAL);
constexpr ULONG_PTR kFileCreated = 2;  // IO_STATUS_BLOCK.Information after FILE_OPEN_IF

// Directories are held without FILE_SHARE_DELETE: while kvarc works in one, nobody can rename
// it away or delete it and put a link in its place.
constexpr ACCESS_MASK kDirectoryAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr ULONG kDirectoryShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_RENAME_INFORMATION: the new name is relative to RootDirectory.
struct RenameInformation {
  BOOLEAN replace_if_exists;
  HANDLE root_directory;
  ULONG name_bytes;
  WCHAR name[1];
};

HANDLE handle_of(const Directory& d) { return reinterpret_cast<HANDLE>(d.handle()); }

[[noreturn]] void fail_status(const std::string& path, NTSTATUS status) {
  fs::fail(path, RtlNtStatusToDosError(status));
}

// Opens `name`, one component, relative to the directory `parent`, never following a reparse
// point in its place.
NTSTATUS open_relative(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG share,
                       ULONG disposition, ULONG options, HANDLE& out,
                       ULONG_PTR* information = nullptr) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = USHORT(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = NtCreateFile(
      &out, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (information) *information = io.Information;
  return status;
}

std::wstring final_path(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
}

// Whether the object behind `child` really is `name` in `parent`. A link that Windows does not
// show as a reparse point (Wine shows Unix symbolic links as what they point to) resolves
// elsewhere, and its final path tells while the link is still there; for a directory,
// is_listed_child below also covers a link that is gone again.
bool is_child(HANDLE child, HANDLE parent, const std::wstring& name) {
  std::wstring expected = final_path(parent);
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  const std::wstring actual = final_path(child);
  return CompareStringOrdinal(actual.c_str(), int(actual.size()), expected.c_str(),
                              int(expected.size()), TRUE) == CSTR_EQUAL;
}

// The file's index. Everything that the walk reaches below DESTDIR is on DESTDIR's volume: it
// never passes a reparse point, and a volume is mounted inside another only at one, so the
// index alone tells files apart. Asked for on its own, not through GetFileInformationByHandle,
// which Wine answers with the volume and the name too, both looked up by path, so it fails while
// another process has the directory swapped for a link.
NTSTATUS id_of(HANDLE h, FileId& id) {
  FILE_INTERNAL_INFORMATION index{};
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      NtQueryInformationFile(h, &io, &index, sizeof index, FileInternalInformation);
  if (status == 0) id = {0, std::uint64_t(index.IndexNumber.QuadPart)};
  return status;
}

// The index and attributes of `name` as its parent's handle lists it. Wine reads a listing
// from the directory it holds open and marks a Unix link to a directory as a reparse point
// there, which an open handle, being the directory the link led to, cannot show.
NTSTATUS listed(HANDLE parent, const std::wstring& name, FileId& id, ULONG& attributes) {
  // A listing of its own, opened on the parent itself (the empty name): Windows keeps the
  // first search name given on a handle for every later listing of that handle, and the
  // parent's handle lists other names too.
  HANDLE listing = nullptr;
  const NTSTATUS opened = open_relative(parent, L"", FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        FILE_OPEN, FILE_DIRECTORY_FILE, listing);
  if (opened != 0) return opened;
  const std::unique_ptr<void, decltype(&CloseHandle)> closed(listing, &CloseHandle);
  UNICODE_STRING mask;
  mask.Buffer = const_cast<PWSTR>(name.c_str());
  mask.Length = mask.MaximumLength = USHORT(name.size() * sizeof(wchar_t));
  std::vector<std::uint8_t> buffer(sizeof(FILE_ID_BOTH_DIR_INFORMATION) +
                                   (name.size() + 1) * sizeof(wchar_t) + 64);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      NtQueryDirectoryFile(listing, nullptr, nullptr, nullptr, &io, buffer.data(),
                           ULONG(buffer.size()), FileIdBothDirectoryInformation, TRUE, &mask, TRUE);
  if (status != 0) return status;
  const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(buffer.data());
  id = {0, std::uint64_t(entry->FileId.QuadPart)};
  attributes = entry->FileAttributes;
  return 0;
}

// Whether the directory open as `child` is the one listed as `name` in `parent`, compared by
// index. A final path cannot tell: Wine works it out from the path after the open, so a link
// swapped in for the open and out again before that looks like the real directory while the
// handle is the folder the link led to, and everything created in it lands there.
bool is_listed_child(HANDLE child, HANDLE parent, const std::wstring& name) {
  FileId opened, entry;
  ULONG attributes = 0;
  return id_of(child, opened) == 0 && listed(parent, name, entry, attributes) == 0 &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && entry == opened;
}

// An open handle closed by its destructor.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

}  // namespace

Directory::~Directory() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

std::uint32_t mode_mask() { return 0; }

DirectoryPtr open_destination(const std::string& path) {
  const std::wstring name = fs::wide(path);
  if (!CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    fs::fail(path, GetLastError());
  HANDLE h = CreateFileW(name.c_str(), kDirectoryAccess | SYNCHRONIZE, kDirectoryShare, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) fs::fail(path, GetLastError());
  return std::make_shared<const Directory>(reinterpret_cast<std::intptr_t>(h), path);
}

DirectoryPtr open_subdirectory(const DirectoryPtr& parent, const std::string& name, bool make,
                               bool& made) {
  const std::string path = parent->path() + "/" + name;
  const std::wstring wname = fs::wide(name);
  HANDLE h = nullptr;
  ULONG_PTR information = 0;
  const NTSTATUS status =
      open_relative(handle_of(*parent), wname, kDirectoryAccess, kDirectoryShare,
                    make ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE, h, &information);
  made = status == 0 && information == kFileCreated;
  if (status == kNotADirectory || (!make && (status == kNameNotFound || status == kPathNotFound)))
    return nullptr;
  if (status != 0) fail_status(path, status);
  auto directory = std::make_shared<const Directory>(reinterpret_cast<std::intptr_t>(h), path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) fs::fail(path, GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !is_child(h, handle_of(*parent), wname) || !is_listed_child(h, handle_of(*parent), wname))
    return nullptr;
  return directory;
}

DirectoryPtr open_below(const DirectoryPtr&, const std::string&) {
  // Windows has no way to resolve several components without following reparse points: every
  // one is opened on its own.
  return nullptr;
}

Found find(const Directory& parent, const std::string& name) {
  const std::wstring wname = fs::wide(name);
  Handle h;
  const NTSTATUS status =
      open_relative(handle_of(parent), wname, FILE_READ_ATTRIBUTES, kAnyShare, FILE_OPEN, 0, h.h);
  if (status == kNameNotFound || status == kPathNotFound) return {};
  if (status != 0) fail_status(parent.path() + "/" + name, status);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.h, &info)) fs::fail(parent.path() + "/" + name, GetLastError());
  Found found{Kind::file, {}};
  if (const NTSTATUS status = id_of(h.h, found.id); status != 0)
    fail_status(parent.path() + "/" + name, status);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !is_child(h.h, handle_of(parent), wname))
    found.kind = Kind::link;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    found.kind = Kind::directory;
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE || GetFileType(h.h) != FILE_TYPE_DISK)
    found.kind = Kind::other;
  return found;
}

void set_directory_mode_and_time(const Directory& directory, std::optional<std::uint32_t>,
                                 std::int64_t seconds, std::uint32_t nanoseconds) {
  // A directory's read-only attribute means something else on Windows: only the time is set.
  fs::set_handle_mode_and_time(directory.handle(), std::nullopt, seconds, nanoseconds,
                               directory.path());
}

// A name that is not there yet is created exclusively and written in place. An exclusive create
// neither follows nor replaces anything, and a file that fails is removed through its own
// handle, so no temporary name and no rename are needed; that matters under Wine, which renames
// and deletes by the path a file was opened under and so cannot rename or remove a temporary
// while another process has its directory swapped for a link. Only an existing file is
// replaced through a temporary and a rename, which keeps the replacement atomic.
NewFile::NewFile(DirectoryPtr parent, std::string name)
    : parent_(std::move(parent)), name_(std::move(name)) {
  // FILE_SHARE_DELETE lets an interruption remove the file while it is open.
  constexpr ACCESS_MASK kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
  HANDLE h = nullptr;
  NTSTATUS status = 0;
  const auto create = [&](const std::string& name) {
    return create_removed_on_interrupt(parent_->path() + "/" + name, [&] {
      status = open_relative(handle_of(*parent_), fs::wide(name), kAccess, FILE_SHARE_DELETE,
                             FILE_CREATE, FILE_NON_DIRECTORY_FILE, h);
      return status == 0;
    });
  };
  if (create(name_)) {
    temporary_ = name_;
    handle_ = reinterpret_cast<std::intptr_t>(h);
    return;
  }
  if (status != kNameCollision) fail_status(parent_->path() + "/" + name_, status);
  constexpr unsigned kAttempts = 100;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    temporary_ = name_ + ".kvarc-tmp" + (attempt ? std::to_string(attempt) : std::string());
    if (create(temporary_)) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      return;
    }
    if (status != kNameCollision) fail_status(parent_->path() + "/" + name_, status);
  }
  throw Error(parent_->path() + "/" + name_ + ": no free temporary name beside it");
}

NewFile::~NewFile() {
  if (committed_) return;
  forget_on_interrupt(parent_->path() + "/" + temporary_);
  remove_temporary();
}

// Windows removes and renames through the handle. Wine does it by the name the file was
// opened under, so while another process has the directory swapped for a link both fail: a
// few more tries outlast a short swap, not one that goes on.
constexpr int kTries = 50;

void NewFile::remove_temporary() {
  const std::wstring name = fs::wide(temporary_);
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // Tried again by name only while the name still leads to this file: by then it may be
  // someone else's.
  FileId ours;
  const bool known = id_of(h, ours) == 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt) Sleep(1);
    if (!h) {
      if (!known) return;
      const NTSTATUS status =
          open_relative(handle_of(*parent_), name, DELETE | FILE_WRITE_ATTRIBUTES, kAnyShare,
                        FILE_OPEN, FILE_NON_DIRECTORY_FILE, h);
      if (status == kNameNotFound) return;
      if (status != 0) {
        h = nullptr;
        continue;
      }
      FileId now;
      if (id_of(h, now) != 0 || now != ours) return void(CloseHandle(h));
    }
    // A read-only file refuses deletion until its attribute is cleared.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
    CloseHandle(h);
    h = nullptr;
  }
}

void NewFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  fs::write_handle_at(handle_, offset, data, parent_->path() + "/" + name_);
}

void NewFile::set_mode_and_time(std::uint32_t mode, std::int64_t seconds,
                                std::uint32_t nanoseconds) {
  fs::set_handle_mode_and_time(handle_, mode, seconds, nanoseconds, parent_->path() + "/" + name_);
}

FileId NewFile::id() {
  FileId id;
  if (const NTSTATUS status = id_of(reinterpret_cast<HANDLE>(handle_), id); status != 0)
    fail_status(parent_->path() + "/" + name_, status);
  return id;
}

namespace {

// Puts the complete file `file` over `name` in `parent`: a file or a link there is replaced,
// never written through or changed.
void rename_over(HANDLE file, const Directory& parent, const std::string& name) {
  const std::string path = parent.path() + "/" + name;
  const std::wstring wname = fs::wide(name);
  // Windows refuses to replace a read-only file. The attribute is cleared only on a plain file
  // of one link that really is this name: never on what a link or a hard link leads to.
  {
    Handle existing;
    if (open_relative(handle_of(parent), wname, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                      kAnyShare, FILE_OPEN, FILE_NON_DIRECTORY_FILE, existing.h) == 0) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileInformationByHandle(existing.h, &info) &&
          (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
          !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
          info.nNumberOfLinks == 1 && is_child(existing.h, handle_of(parent), wname)) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes =
            (info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(existing.h, FileBasicInfo, &basic, sizeof basic);
      }
    }
  }
  std::vector<std::uint8_t> buffer(
      std::max(sizeof(RenameInformation),
               offsetof(RenameInformation, name) + wname.size() * sizeof(wchar_t)));
  auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
  rename->replace_if_exists = TRUE;
  rename->root_directory = handle_of(parent);
  rename->name_bytes = ULONG(wname.size() * sizeof(wchar_t));
  std::memcpy(buffer.data() + offsetof(RenameInformation, name), wname.data(), rename->name_bytes);
  NTSTATUS status = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt) Sleep(1);
    IO_STATUS_BLOCK io{};
    status =
        NtSetInformationFile(file, &io, buffer.data(), ULONG(buffer.size()), FileRenameInformation);
    if (status == 0 || status == kIsADirectory) break;
  }
  if (status == kIsADirectory) throw Error(path + ": exists and is a directory");
  if (status != 0) fail_status(path, status);
}

}  // namespace

void NewFile::commit() {
  // A file created under its own name is in place already.
  if (temporary_ != name_) rename_over(reinterpret_cast<HANDLE>(handle_), *parent_, name_);
  committed_ = true;
  forget_on_interrupt(parent_->path() + "/" + temporary_);
  if (!CloseHandle(reinterpret_cast<HANDLE>(handle_)))
    fs::fail(parent_->path() + "/" + name_, GetLastError());
}

}  // namespace kvarc::dest
