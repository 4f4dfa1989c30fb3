#include "kvarcwrap/run.hpp"

#include "kvarcwrap/fs.hpp"
#include "kvarcwrap/paths.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kvarcwrap {

namespace {

struct OwnedHandle {
  HANDLE handle = nullptr;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE h) : handle(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

// Arguments arrive in the ANSI code page, as the C runtime hands them to main.
std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument quoted so that CommandLineToArgvW and the C runtime give it back unchanged:
// backslashes are literal except before a quote or the closing quote, where they are doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The program name is parsed without escapes: it only needs quotes around it.
std::wstring command_line(const std::vector<std::string>& argv_list) {
  std::wstring line = L"\"" + widen(argv_list[0]) + L"\"";
  for (std::size_t i = 1; i < argv_list.size(); ++i) {
    line += L' ';
    append_argument(line, widen(argv_list[i]));
  }
  return line;
}

bool is_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A bare name is looked up on PATH only, never in the current directory, with ".exe" added
// when it has no extension of its own.
std::wstring search_path(const std::string& name) {
  const std::wstring wide = widen(name);
  const bool has_extension = name.find('.') != std::string::npos;
  for (const std::string& dir : path_entries()) {
    const std::wstring base = widen(dir) + L"\\" + wide;
    if (!has_extension && is_file(base + L".exe")) return base + L".exe";
    if (is_file(base)) return base;
  }
  return {};
}

std::string system_reason(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason =
      n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
  LocalFree(text);
  while (!reason.empty() && std::string_view("\r\n ").find(reason.back()) != std::string_view::npos)
    reason.pop_back();
  return reason;
}

int cannot_run(const std::string& program, DWORD code) {
  std::fprintf(stderr, "kvarc-wrap: cannot run %s: %s\n", program.c_str(),
               system_reason(code).c_str());
  return 127;
}

}  // namespace

int run_argv(const std::vector<std::string>& argv_list) {
  if (argv_list.empty()) return 2;
  const std::wstring application =
      has_separator(argv_list[0]) ? widen(argv_list[0]) : search_path(argv_list[0]);
  if (application.empty()) return cannot_run(argv_list[0], ERROR_FILE_NOT_FOUND);
  std::wstring line = command_line(argv_list);

  // The child writes to the same handles: what we printed so far must come first.
  std::fflush(stdout);
  std::fflush(stderr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info))
    return cannot_run(argv_list[0], GetLastError());
  const OwnedHandle process(info.hProcess);
  const OwnedHandle thread(info.hThread);

  WaitForSingleObject(process.handle, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.handle, &code)) {
    std::fprintf(stderr, "kvarc-wrap: cannot wait for %s: %s\n", argv_list[0].c_str(),
                 system_reason(GetLastError()).c_str());
    return 127;
  }
  return static_cast<int>(code);
}

}  // namespace kvarcwrap
