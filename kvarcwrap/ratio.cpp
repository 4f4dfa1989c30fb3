#include "kvarcwrap/ratio.hpp"

#include "kvarcwrap/container.hpp"
#include "kvarcwrap/fs.hpp"
#include "kvarcwrap/paths.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kvarcwrap {

namespace {

// Sums wrap modulo 2^64 and are shown as signed values, so that absurd sizes in a damaged
// archive give odd numbers instead of undefined arithmetic.
struct Totals {
  long long entries = 0;
  long long files = 0;
  std::uint64_t original = 0;
  std::uint64_t blob = 0;
  std::uint64_t stored = 0;
};

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// The path column is padded to 40 bytes. A stored name is the archive's, not the user's: its
// control characters are shown escaped so that it cannot drive the terminal.
void print_entry(std::FILE* out, const Entry& e) {
  const std::string path = printable(e.path);
  std::fwrite(path.data(), 1, path.size(), out);
  for (std::size_t n = path.size(); n < 40; ++n) std::fputc(' ', out);
  char ratio[32] = "-";
  if (e.header.original != 0)
    std::snprintf(ratio, sizeof ratio, "%.1f%%",
                  static_cast<double>(e.header.stored) * 100.0 /
                      static_cast<double>(e.header.original));
  std::fprintf(
      out, " %12llu %12llu %12llu %7s %4u %s\n", static_cast<unsigned long long>(e.header.original),
      static_cast<unsigned long long>(e.header.blob),
      static_cast<unsigned long long>(e.header.stored), ratio,
      static_cast<unsigned>(e.header.level), (e.header.flags & kFlagParity) != 0 ? "BCH" : "-");
}

void print_ratio_line(std::FILE* out, const char* label, long long total, long long value) {
  if (total < 1) {
    std::fprintf(out, "%s: %lld -> %lld bytes\n", label, total, value);
    return;
  }
  const double t = static_cast<double>(total);
  const double v = static_cast<double>(value);
  std::fprintf(out, "%s: %lld -> %lld bytes (%.1f%% of original, %.1f%% saved)\n", label, total,
               value, v * 100.0 / t, (t - v) * 100.0 / t);
}

void print_totals(std::FILE* out, const Totals& t, long long archive_size) {
  const auto original = static_cast<long long>(t.original);
  const auto blob = static_cast<long long>(t.blob);
  const auto stored = static_cast<long long>(t.stored);
  std::fprintf(out, "%lld entries (%lld files)\n", t.entries, t.files);
  std::fprintf(out, "total original %lld, blob %lld, stored %lld, archive file %lld bytes\n",
               original, blob, stored, archive_size);
  print_ratio_line(out, "ratio (stored/original)", original, stored);
  print_ratio_line(out, "ratio (archive file/original)", original, archive_size);
  if (blob > 0) {
    const auto parity = static_cast<long long>(t.stored - t.blob);
    std::fprintf(out, "BCH parity overhead: %lld bytes (%.3f%% of blob)\n", parity,
                 static_cast<double>(parity) * 100.0 / static_cast<double>(blob));
  }
}

const char* entry_error(EntryStatus status) {
  switch (status) {
    case EntryStatus::truncated_header:
      return "kvarc-wrap: truncated entry header\n";
    case EntryStatus::truncated_path:
      return "kvarc-wrap: truncated entry path\n";
    case EntryStatus::truncated_data:
      return "kvarc-wrap: truncated entry data\n";
    case EntryStatus::entry:
    case EntryStatus::end:
      break;
  }
  return nullptr;
}

}  // namespace

int ratio_report(const std::string& archive, std::FILE* out, std::FILE* err) {
  FileCloser f{std::fopen(archive.c_str(), "rb")};
  if (f.file == nullptr) {
    print_system_error(err, archive, errno);
    return 2;
  }
  unsigned version = 0;
  switch (read_file_header(f.file, version)) {
    case FileHeaderStatus::bad_magic:
      std::fprintf(err, "kvarc-wrap: %s is not an kvarc archive (bad magic)\n", archive.c_str());
      return 3;
    case FileHeaderStatus::bad_version:
      std::fprintf(err, "kvarc-wrap: %s is kvarc format v%u; only v5 is supported\n",
                   archive.c_str(), version);
      return 3;
    case FileHeaderStatus::ok:
      break;
  }

  std::fprintf(out, "%-40s %12s %12s %12s %7s %4s %s\n", "path", "original", "blob", "stored",
               "ratio", "lvl", "ecc");
  Totals totals;
  Entry entry;
  for (;;) {
    const EntryStatus status = read_entry(f.file, entry);
    if (status == EntryStatus::end) break;
    if (const char* message = entry_error(status)) {
      std::fputs(message, err);
      return 3;
    }
    ++totals.entries;
    if ((entry.header.flags & kFlagDirectory) == 0) ++totals.files;
    totals.original += entry.header.original;
    totals.blob += entry.header.blob;
    totals.stored += entry.header.stored;
    print_entry(out, entry);
  }
  std::fclose(f.file);
  f.file = nullptr;
  print_totals(out, totals, file_size(archive));
  return 0;
}

int cmd_ratio(const std::string& archive) { return ratio_report(archive, stdout, stderr); }

}  // namespace kvarcwrap
