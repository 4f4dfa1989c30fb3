// kvarc/fs_win32.hpp: what fs_win32.cpp shares with the other Windows files of kvarc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <windows.h>

namespace kvarc::fs {

// UTF-8 to and from Windows' UTF-16.
std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// Throws Error("PATH: the system's text for `code`").
[[noreturn]] void fail(const std::string& path, DWORD code);

// Sets the last write time, and the read-only attribute from the mode's owner write bit when
// a mode is given (a directory's attributes stay as they are).
void set_mode_and_time(HANDLE handle, const std::string& path, std::optional<std::uint32_t> mode,
                       std::int64_t seconds, std::uint32_t nanoseconds);

}  // namespace kvarc::fs
