// libFuzzer entry for the console front end. An input is an argument list and a file: the
// arguments come first, each ended by a zero byte, and an empty argument ends the list; the
// bytes after it are the file, which the arguments name "f". logic_run runs in-process with its
// rows going to a memory stream. When it succeeds, what it printed must be what the reference
// dumper prints for the same options and bytes.
//
// The fuzzer runs in a scratch directory that holds only "f": a "/" in an argument becomes
// "_", so no argument can reach a file outside it (a device would never end).

#include "app/console.hpp"
#include "app/isa.hpp"
#include "tests/app/reference_dump.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kDataFile = "f";

constexpr const char* kHelp =
    "byteowl \xe2\x80\x94 hexdump with ASCII and highlighting of printable runs.\n"
    "Usage: byteowl [-n BYTES] [--offset N] [--width N] [--no-color] FILE\n"
    "Prints offset, hex bytes, and an ASCII column; the summary line reports\n"
    "how many printable runs of 4+ characters exist and where the longest is.\n"
    "common console options:\n"
    "  --help                 show this help and exit 0\n"
    "  --version              print app name + version and exit 0\n"
    "  --logging FILE.csv     not supported by this app: one-shot analysis of user-supplied "
    "input; no time series\n"
    "  --interval SECONDS     validated (default 5, must be > 0); no logging to sample\n"
    "  --verbose / --quiet    common-option diagnostics\n";

struct Input {
  std::vector<std::string> args;
  std::vector<std::uint8_t> file;
};

Input split(const std::uint8_t* data, std::size_t size) {
  Input in;
  std::size_t at = 0;
  while (at < size) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + at, 0, size - at));
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - data) - at : size - at;
    std::string arg(reinterpret_cast<const char*>(data + at), len);
    at += len + 1;
    if (arg.empty()) break;
    std::replace(arg.begin(), arg.end(), '/', '_');
    in.args.push_back(std::move(arg));
  }
  if (at < size) in.file.assign(data + at, data + size);
  return in;
}

// What a successful run must have printed: standard output and the standard error lines.
struct Expected {
  std::string out;
  std::vector<std::string> err;
};

// Byte counts and offsets are whole 64-bit numbers: a value past 2^32 must not wrap into the
// file. Out-of-range text saturates, as the C library's conversion does.
// After "0x" or "0X" and a hex digit the digits are hexadecimal; every other text is decimal.
std::int64_t read_number(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i != std::string::npos && (text[i] == '+' || text[i] == '-')) ++i;
  const bool hex = i != std::string::npos && i + 2 < text.size() && text[i] == '0' &&
                   (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0;
  return std::strtoll(text.c_str(), nullptr, hex ? 16 : 10);
}

std::string reference_dump(const std::vector<std::uint8_t>& file, std::int64_t offset,
                           std::int64_t count, int width, bool colour) {
  const std::uint64_t start = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
  std::vector<std::uint8_t> shown;
  if (start < file.size()) {
    std::uint64_t end = file.size();
    if (count >= 0) end = std::min(end, start + static_cast<std::uint64_t>(count));
    shown.assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
  }
  const ReferenceRuns runs = reference_runs(shown, start);
  std::string summary = reference_summary(runs);
  if (colour && runs.best_len >= 4) summary = "\x1b[32m" + summary + "\x1b[0m";
  return reference_rows(shown, start, width) + summary;
}

// The expected result of a run that succeeded, from the documented option rules; nullopt when
// no successful run can exist for these arguments.
std::optional<Expected> expect_success(const std::vector<std::string>& args,
                                       const std::vector<std::uint8_t>& file) {
  // The common options: a successful run had only valid intervals and no window options.
  std::vector<std::string> kept;
  int verbosity = 0;
  std::string interval = "5";
  std::size_t options_end = args.size();  // in `kept`: where "--" stands
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      options_end = kept.size();
      kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (a == "--interval" && i + 1 < args.size()) {
      char shown[64];
      std::snprintf(shown, sizeof shown, "%g", std::strtod(args[++i].c_str(), nullptr));
      interval = shown;
    } else if (a.rfind("--interval=", 0) == 0) {
      char shown[64];
      std::snprintf(shown, sizeof shown, "%g", std::strtod(a.c_str() + 11, nullptr));
      interval = shown;
    } else if (a == "--verbose") {
      verbosity = 1;
    } else if (a == "--quiet") {
      verbosity = -1;
    } else {
      kept.push_back(a);
    }
  }
  for (std::size_t i = 0; i < std::min(options_end, kept.size()); ++i) {
    if (kept[i] == "--version") return Expected{"byteowl 0.1.0\n", {}};
    if (kept[i] == "--help" || kept[i] == "-h") return Expected{kHelp, {}};
  }
  Expected e;
  if (verbosity == 1)
    e.err.push_back("byteowl: console options: logging=off interval=" + interval + "s verbosity=1");

  std::optional<std::string> path;
  bool colour = true;
  std::int64_t count = -1, offset = 0;
  int width = 16;
  bool operands_only = false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const std::string& a = kept[i];
    const bool has_next = i + 1 < kept.size();
    if (operands_only) {
      if (path) return std::nullopt;
      path = a;
      continue;
    }
    if (a == "--selftest") return Expected{"byteowl selftest: PASS\n", {}};
    if (a == "--") {
      operands_only = true;
    } else if (a == "--no-color") {
      colour = false;
    } else if (a == "-n" && has_next) {
      count = read_number(kept[++i]);
    } else if (a == "--offset" && has_next) {
      offset = read_number(kept[++i]);
    } else if (a == "--width" && has_next) {
      width = static_cast<int>(std::strtol(kept[++i].c_str(), nullptr, 10));
    } else if (a[0] == '-' || path) {
      return std::nullopt;
    } else {
      path = a;
    }
  }
  if (!path || width < 4 || width > 64) return std::nullopt;
  // A directory opens but cannot be read: a run succeeds only when it reads nothing (a count
  // of 0), and then shows what an empty file shows.
  const bool directory = std::filesystem::is_directory(*path);
  if (*path != kDataFile && !directory) return std::nullopt;
  e.out = reference_dump(directory ? std::vector<std::uint8_t>{} : file, offset, count, width,
                         colour && isatty(STDOUT_FILENO) != 0);
  return e;
}

struct DataFile {
  int fd = open(kDataFile, O_RDWR | O_CREAT | O_TRUNC, 0600);
  ~DataFile() { close(fd); }
};

// Runs with a memory stream for the rows; returns everything printed on standard output.
std::string run_console(const std::vector<std::string>& args, Result& r) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  if (stream == nullptr) __builtin_trap();
  r = logic_run(args, stream);
  std::fclose(stream);
  std::string out(text, size);
  std::free(text);
  return out + r.out;
}

void report(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "%s differs\n--- got (%zu bytes)\n%s\n--- want (%zu bytes)\n%s\n", what,
               got.size(), got.c_str(), want.size(), want.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DataFile target;
  static const Isa supported = isa_supported();
  const Input in = split(data, size);
  if (ftruncate(target.fd, 0) != 0 ||
      pwrite(target.fd, in.file.data(), in.file.size(), 0) != static_cast<ssize_t>(in.file.size()))
    return 0;
  // Every kernel the processor runs is checked, chosen by the input's length.
  isa_active() = std::min(static_cast<Isa>(size % 3), supported);

  Result r;
  const std::string out = run_console(in.args, r);
  if (r.rc != 0) return 0;
  const std::optional<Expected> want = expect_success(in.args, in.file);
  if (!want) report("a run that should have failed", out, "an error status");
  if (out != want->out) report("standard output", out, want->out);
  std::string got_err, want_err;
  for (const std::string& line : r.err) got_err += line + "\n";
  for (const std::string& line : want->err) want_err += line + "\n";
  if (got_err != want_err) report("standard error", got_err, want_err);
  return 0;
}
