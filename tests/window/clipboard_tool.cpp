// Another Windows program on the Win32 clipboard, for the window tests: "set" puts standard
// input (UTF-8) there as text, "get" prints the clipboard's text as UTF-8 and exits with 1 when
// it holds none.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace {

struct WindowDeleter {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

struct GlobalDeleter {
  void operator()(HGLOBAL memory) const { GlobalFree(memory); }
};
using UniqueGlobal = std::unique_ptr<void, GlobalDeleter>;

// The clipboard for one scope; another program may hold it open for a moment.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    for (int attempt = 0; attempt < 100 && !open_; ++attempt) {
      open_ = OpenClipboard(owner) != 0;
      if (!open_) Sleep(10);
    }
  }
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

std::wstring wide_from_utf8(const std::string& text) {
  if (text.empty()) return {};
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(units > 0 ? units : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), units);
  return wide;
}

std::string utf8_from_wide(const wchar_t* wide, int length) {
  if (length <= 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(std::size_t(bytes > 0 ? bytes : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), bytes, nullptr, nullptr);
  return text;
}

// SetClipboardData needs an owner window; a message-only one is enough.
int set_text() {
  const std::string input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());
  const std::wstring text = wide_from_utf8(input);
  const UniqueWindow owner(
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
  UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t)));
  if (!owner || !memory) return 2;
  std::memcpy(GlobalLock(memory.get()), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory.get());
  const OpenedClipboard clipboard(owner.get());
  if (!clipboard || !EmptyClipboard()) return 2;
  if (!SetClipboardData(CF_UNICODETEXT, memory.get())) return 2;
  memory.release();  // the clipboard's now
  return 0;
}

int get_text() {
  const OpenedClipboard clipboard(nullptr);
  if (!clipboard) return 2;
  const HANDLE memory = GetClipboardData(CF_UNICODETEXT);
  if (!memory) return 1;
  const auto* wide = static_cast<const wchar_t*>(GlobalLock(memory));
  if (!wide) return 1;
  const std::string text = utf8_from_wide(wide, int(wcsnlen(wide, GlobalSize(memory) / 2)));
  GlobalUnlock(memory);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  const std::string command = argc == 2 ? argv[1] : "";
  if (command == "set") return set_text();
  if (command == "get") return get_text();
  std::fputs("usage: clipboard_tool set|get\n", stderr);
  return 2;
}
