// Writes its arguments after the first to the file named by the first, each as
// "LENGTH:BYTES\n". On Windows it also parses its own command line with CommandLineToArgvW and
// exits with 3 when that disagrees with what the C runtime handed to main.

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

#if defined(_WIN32)
bool shell_parse_agrees(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return false;
  bool same = count == argc;
  for (int i = 1; same && i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide[i], -1, narrow.data(), n, nullptr, nullptr);
    same = narrow == argv[i];
  }
  LocalFree(wide);
  return same;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 65;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    std::fprintf(out, "%zu:", arg.size());
    std::fwrite(arg.data(), 1, arg.size(), out);
    std::fputc('\n', out);
  }
  std::fclose(out);
#if defined(_WIN32)
  if (!shell_parse_agrees(argc, argv)) return 3;
#endif
  return 0;
}
