#include "kvarc/fs.hpp"

#include <algorithm>

#include <windows.h>

#include "kvarc/error.hpp"
#include "kvarc/fs_win32.hpp"

namespace kvarc::fs {

const bool kWindowsNames = true;

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

void split_ticks(const FILETIME& ft, std::int64_t& seconds, std::uint32_t& nanoseconds) {
  const std::int64_t ticks =
      std::int64_t((std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - kEpochTicks;
  std::int64_t whole = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --whole;
  }
  seconds = whole;
  nanoseconds = std::uint32_t(rest * 100);
}

LARGE_INTEGER to_ticks(std::int64_t seconds, std::uint32_t nanoseconds) {
  LARGE_INTEGER t;
  t.QuadPart = seconds * kTicksPerSecond + nanoseconds / 100 + kEpochTicks;
  return t;
}

// Windows keeps no permission bits: read-only is the one we can show and set.
std::uint32_t mode_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0755;
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
}

}  // namespace

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

[[noreturn]] void fail(const std::string& path, DWORD code) {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = text ? narrow(text) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  throw Error(path + ": " + reason);
}

void set_handle_mode_and_time(std::intptr_t handle, std::optional<std::uint32_t> mode,
                              std::int64_t seconds, std::uint32_t nanoseconds,
                              const std::string& path) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(handle_of(handle), FileBasicInfo, &info, sizeof info))
    fail(path, GetLastError());
  info.LastWriteTime = to_ticks(seconds, nanoseconds);
  const bool directory = info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (mode && !directory) {
    info.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    if (!(*mode & 0200)) info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  if (!SetFileInformationByHandle(handle_of(handle), FileBasicInfo, &info, sizeof info))
    fail(path, GetLastError());
}

std::optional<Status> status(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    fail(path, code);
  }
  Status s;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    s.kind = Kind::symlink;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    s.kind = Kind::directory;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
    s.kind = Kind::other;
  else
    s.kind = Kind::file;
  s.mode = mode_of(data.dwFileAttributes);
  split_ticks(data.ftLastWriteTime, s.mtime_seconds, s.mtime_nanoseconds);
  s.size = s.kind == Kind::file ? (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
  return s;
}

std::vector<std::string> list_directory(const std::string& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(wide(path + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) fail(path, GetLastError());
  std::vector<std::string> names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (FindNextFileW(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) fail(path, code);
  std::sort(names.begin(), names.end());
  return names;
}

std::string absolute_path(const std::string& path) {
  const std::wstring w = wide(path);
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  std::wstring out(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  if (n == 0 || got == 0 || got >= n) fail(path, GetLastError());
  out.resize(got);
  if (GetFileAttributesW(out.c_str()) == INVALID_FILE_ATTRIBUTES) fail(path, GetLastError());
  return narrow(out);
}

File File::open_read(const std::string& path) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail(path, GetLastError());
  return File(reinterpret_cast<std::intptr_t>(h), path);
}

std::optional<File> File::create_new(const std::string& path, Access) {
  // The directory's inherited access list decides who may read it, whatever `Access` says.
  // CREATE_NEW fails on any existing name, a link included, so nothing is written through one.
  // FILE_SHARE_DELETE lets an interruption remove the file while it is open.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) return std::nullopt;
  if (h == INVALID_HANDLE_VALUE) fail(path, GetLastError());
  return File(reinterpret_cast<std::intptr_t>(h), path);
}

File File::open_directory(const std::string& path) {
  HANDLE h =
      CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail(path, GetLastError());
  File dir(reinterpret_cast<std::intptr_t>(h), path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) fail(path, GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    throw Error(path + ": not a directory");
  return dir;
}

File::~File() {
  if (handle_ != -1) CloseHandle(handle_of(handle_));
}

std::size_t read_handle(std::intptr_t handle, std::span<std::uint8_t> buffer,
                        const std::string& path) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const DWORD want = DWORD(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle), buffer.data() + done, want, &got, nullptr))
      fail(path, GetLastError());
    if (got == 0) break;
    done += got;
  }
  return done;
}

void write_handle_at(std::intptr_t handle, std::uint64_t offset, std::span<const std::uint8_t> data,
                     const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset + done);
    at.OffsetHigh = DWORD((offset + done) >> 32);
    const DWORD want = DWORD(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(handle_of(handle), data.data() + done, want, &put, &at))
      fail(path, GetLastError());
    done += put;
  }
}

std::size_t File::read(std::span<std::uint8_t> buffer) {
  return read_handle(handle_, buffer, path_);
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset + done);
    at.OffsetHigh = DWORD((offset + done) >> 32);
    const DWORD want = DWORD(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_of(handle_), buffer.data() + done, want, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      fail(path_, GetLastError());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

void File::write_at(std::uint64_t offset, std::span<const std::uint8_t> data) {
  write_handle_at(handle_, offset, data, path_);
}

std::uint64_t File::size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(handle_), &size)) fail(path_, GetLastError());
  return std::uint64_t(size.QuadPart);
}

void File::set_mode_and_time(std::uint32_t mode, std::int64_t seconds, std::uint32_t nanoseconds) {
  set_handle_mode_and_time(handle_, mode, seconds, nanoseconds, path_);
}

void File::close() {
  HANDLE h = handle_of(handle_);
  handle_ = -1;
  if (!CloseHandle(h)) fail(path_, GetLastError());
}

bool make_directory(const std::string& path) {
  if (CreateDirectoryW(wide(path).c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) return false;
  fail(path, code);
}

void rename_replace(const std::string& from, const std::string& to) {
  // A read-only file cannot be replaced on Windows; the replacement carries its own mode.
  const std::wstring target = wide(to);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(target.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!MoveFileExW(wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    fail(to, GetLastError());
}

void remove_file(const std::string& path) {
  if (!DeleteFileW(wide(path).c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) fail(path, code);
  }
}

}  // namespace kvarc::fs
