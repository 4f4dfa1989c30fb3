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

}  // namespace kvarc::fs
