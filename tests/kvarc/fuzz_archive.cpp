// libFuzzer entry for the archiver's reader, repair and decompression: each input is tested
// and extracted into a scratch tree, after which nothing may exist in that tree but the
// archive and the destination.
//
// The first byte chooses the mode and the rest is the archive. When it is odd, the archive's
// checks are put right first (file header, every entry header, the end record, and the
// recovery record's header and trailer after it), so mutations reach the sizes, the parity,
// the lzip members and the recovery record's blocks instead of stopping at a check. Mutations
// of the raw bytes (even modes) reach the headers' own parity, the search for the next header
// and the recovery record's search for its header.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvarc/crc32.hpp"
#include "kvarc/kvarc.hpp"

namespace {

namespace sfs = std::filesystem;

struct Scratch {
  sfs::path root = sfs::path(std::getenv("KVARC_FUZZ_SCRATCH") ? std::getenv("KVARC_FUZZ_SCRATCH")
                                                               : "/tmp/kvarc-fuzz");
  sfs::path inner = root / "inner";
  sfs::path archive = inner / "a.kvarc";
  sfs::path dest = inner / "dest";
  Scratch() { sfs::create_directories(inner); }
};

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

std::uint64_t get(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n; i-- > 0;) v = v << 8 | b[at + std::size_t(i)];
  return v;
}

// Recomputes every CRC the reader checks, following the layout as far as the bytes allow.
void fix_checks(std::vector<std::uint8_t>& b) {
  if (b.size() < 16) return;
  put32(b, 12, kvarc::crc32(std::span(b).first(12)));
  std::size_t at = 16;
  while (b.size() - at >= 80) {
    const std::size_t length = std::size_t(get(b, at, 2));
    if (b.size() - at - 80 < length) return;
    const std::uint32_t crc = kvarc::crc32(std::span(b).subspan(at + 80, length),
                                           kvarc::crc32(std::span(b).subspan(at, 76)));
    put32(b, at + 76, crc);
    if (length == 0) {
      // The recovery record's header at the first 4 KiB boundary after the end record, and its
      // trailer at the end.
      at = (at + 80 + 4095) / 4096 * 4096;
      for (const std::size_t record : {at, b.size() >= 64 ? b.size() - 64 : b.size()})
        if (b.size() >= 64 && record <= b.size() - 64 && b[record] == 'K')
          put32(b, record + 60, kvarc::crc32(std::span(b).subspan(record, 60)));
      return;
    }
    const std::uint64_t stored = get(b, at + 14, 8);
    if (stored > b.size() - at - 80 - length) return;
    at += 80 + length + std::size_t(stored);
  }
}

bool only_expected_names(const Scratch& s) {
  for (const auto& e : sfs::directory_iterator(s.root))
    if (e.path() != s.inner) return false;
  for (const auto& e : sfs::directory_iterator(s.inner))
    if (e.path() != s.archive && e.path() != s.dest) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch s;
  if (size == 0) return 0;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (data[0] & 1) fix_checks(bytes);
  {
    std::ofstream out(s.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::ostringstream out, err;
  const std::string archive = s.archive.string();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-l", archive},
                                               {"-t", archive},
                                               {"-d", "-y", archive, s.dest.string()}}) {
    const int status = kvarc::run(args, out, err);
    if (status != 0 && status != 1) __builtin_trap();
  }
  if (!only_expected_names(s)) __builtin_trap();
  std::error_code ignored;
  sfs::remove_all(s.dest, ignored);
  return 0;
}
