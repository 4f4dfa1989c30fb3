/*
 * Opens, describes and reads files through Win32 handles. Paths are converted from UTF-8 for the
 * wide-character calls, and failures become errors carrying the system's message text. Both follow
 * and Input::snapshot describe a file by its handle through the same function, which turns Windows
 * attributes, times and indexes into the common snapshot form.
 */
#include "kvarc/source.hpp"

#include <algorithm>

#include <windows.h>

#include "kvarc/error.hpp"

namespace kvarc::source {
namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000;

// The first call only measures. The length is passed explicitly, so no terminator is counted in n
// or written to out.
std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// The default argument is evaluated at the call, before any work here can change the last error.
// System messages end in a full stop and line break, which are trimmed: "Access is denied.\r\n"
// becomes "Access is denied".
[[noreturn]] void fail(const std::string& path, DWORD code = GetLastError()) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  std::string reason = n ? std::string(text, n) : "error " + std::to_string(code);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  throw Error(path + ": " + reason);
}

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// What an open handle leads to; a pipe or a character device is Kind::other.
Snapshot snapshot_of(HANDLE h, const std::string& path) {
  Snapshot s;
  if (GetFileType(h) != FILE_TYPE_DISK) return s;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) fail(path);
  const DWORD a = info.dwFileAttributes;
  // The reparse test comes first because a link to a directory carries both attributes. With
  // Links::refuse the link itself is opened, shows up here as a symlink and is then turned away by
  // Input::open.
  s.status.kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? fs::Kind::symlink
                  : (a & FILE_ATTRIBUTE_DIRECTORY)   ? fs::Kind::directory
                  : (a & FILE_ATTRIBUTE_DEVICE)      ? fs::Kind::other
                                                     : fs::Kind::file;
  // Windows keeps no permission bits: read-only is the one there is.
  s.status.mode = (a & FILE_ATTRIBUTE_DIRECTORY)  ? 0755
                  : (a & FILE_ATTRIBUTE_READONLY) ? 0444
                                                  : 0644;
  const std::int64_t ticks =
      std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime) -
      kEpochTicks;
  std::int64_t seconds = ticks / kTicksPerSecond;
  std::int64_t rest = ticks % kTicksPerSecond;
  // Division rounds towards zero, so times before 1970 need a borrow to keep the nanoseconds
  // non-negative: -5 ticks give 0 seconds and rest -5, which become -1 second and 9999995 ticks,
  // or 999999500 nanoseconds.
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  s.status.mtime_seconds = seconds;
  s.status.mtime_nanoseconds = std::uint32_t(rest * 100);
  if (s.status.kind == fs::Kind::file)
    s.status.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.identity = {info.dwVolumeSerialNumber,
                (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return s;
}

}  // namespace

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory. Without
// FILE_FLAG_OPEN_REPARSE_POINT, a link is followed to its target.
std::optional<Snapshot> follow(const std::string& path) {
  // Asking for attributes only: no sharing mode stands in the way, and nothing is read.
  HANDLE h = CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    fail(path, code);
  }
  // Closes the handle on return and also when snapshot_of throws.
  const HandleCloser closer{h};
  return snapshot_of(h, path);
}

Input Input::open(const std::string& path, Links links) {
  // Others may go on writing (a log file can be archived); what changes meanwhile is found by
  // comparing snapshots.
  const DWORD flags =
      FILE_FLAG_SEQUENTIAL_SCAN | (links == Links::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Delete sharing is not granted, so others cannot delete or rename the file while it is open
  // here.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail(path);
  Input in(reinterpret_cast<std::intptr_t>(h), path);
  if (in.snapshot().status.kind != fs::Kind::file) throw Error(path + ": not a regular file");
  return in;
}

Input::~Input() {
  // A moved-from Input holds -1, which is also the value of INVALID_HANDLE_VALUE, so the handle is
  // closed once, by its last owner.
  if (handle_ != -1) CloseHandle(handle_of(handle_));
}

Snapshot Input::snapshot() { return snapshot_of(handle_of(handle_), path_); }

std::size_t Input::read(std::span<std::uint8_t> buffer) {
  return fs::read_handle(handle_, buffer, path_);
}

}  // namespace kvarc::source
