#include "kvarc/format.hpp"

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/little_endian.hpp"

namespace kvarc {
namespace {

// Offsets inside an entry header. 0..29 are the fields byteowl's ratio report reads.
constexpr std::size_t kAtPathLength = 0;
constexpr std::size_t kAtLevel = 2;
constexpr std::size_t kAtType = 3;
constexpr std::size_t kAtFlags = 4;
constexpr std::size_t kAtParityLevel = 5;
constexpr std::size_t kAtOriginal = 6;
constexpr std::size_t kAtStored = 14;
constexpr std::size_t kAtBlob = 22;
constexpr std::size_t kAtMode = 30;
constexpr std::size_t kAtMtimeSeconds = 34;
constexpr std::size_t kAtMtimeNanoseconds = 42;
constexpr std::size_t kAtContentCrc = 46;
constexpr std::size_t kAtMemberBytes = 50;
constexpr std::size_t kAtLayout = 54;
constexpr std::size_t kAtRunContinues = 55;
constexpr std::size_t kAtRunOffset = 56;
constexpr std::size_t kAtHeaderParityLevel = 64;  // bytes 65..75 are zero
constexpr std::size_t kAtEntryCount = 6;          // end record only
constexpr std::size_t kAtHeaderCrc = 76;
constexpr std::size_t kAtFileHeaderCrc = 12;  // file header bytes 5..11 are zero

std::uint32_t header_crc(std::span<const std::uint8_t> bytes, std::string_view path) {
  const std::uint32_t crc = crc32(bytes.first(kAtHeaderCrc));
  return crc32({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()}, crc);
}

bool zero(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

}  // namespace

FileHeaderBytes encode_file_header() {
  FileHeaderBytes out{'K', 'V', 'A', 'R', kFormatVersion};
  put<4>(out, kAtFileHeaderCrc, crc32(std::span(out).first(kAtFileHeaderCrc)));
  return out;
}

std::string check_file_header(std::span<const std::uint8_t, kFileHeaderBytes> bytes) {
  if (bytes[0] != 'K' || bytes[1] != 'V' || bytes[2] != 'A' || bytes[3] != 'R')
    return "not a kvarc archive";
  if (bytes[4] != kFormatVersion)
    return "format version " + std::to_string(bytes[4]) + " is not supported";
  if (get<4>(bytes, kAtFileHeaderCrc) != crc32(bytes.first(kAtFileHeaderCrc)) ||
      !zero(bytes.subspan(5, kAtFileHeaderCrc - 5)))
    return "damaged archive header";
  return {};
}

bool file_header_check_holds(std::span<const std::uint8_t, kFileHeaderBytes> bytes) {
  return get<4>(bytes, kAtFileHeaderCrc) == crc32(bytes.first(kAtFileHeaderCrc));
}

EntryHeaderBytes encode_entry_header(const EntryHeader& h, std::string_view path) {
  EntryHeaderBytes out{};
  const bool directory = h.type == EntryType::directory;
  put<2>(out, kAtPathLength, path.size());
  put<1>(out, kAtLevel, h.level);
  put<1>(out, kAtType, std::uint8_t(h.type));
  put<1>(out, kAtFlags, (directory ? kFlagDirectory : 0) | (h.parity_level ? kFlagParity : 0));
  put<1>(out, kAtParityLevel, h.parity_level);
  put<8>(out, kAtOriginal, h.original);
  put<8>(out, kAtStored, h.stored);
  put<8>(out, kAtBlob, h.blob);
  put<4>(out, kAtMode, h.mode);
  put<8>(out, kAtMtimeSeconds, std::uint64_t(h.mtime_seconds));
  put<4>(out, kAtMtimeNanoseconds, h.mtime_nanoseconds);
  put<4>(out, kAtContentCrc, h.content_crc);
  put<4>(out, kAtMemberBytes, h.member_bytes);
  put<1>(out, kAtLayout,
         (h.resilient ? kLayoutResilient : 0) | (h.in_run ? kLayoutInRun : 0) |
             (h.stored_members ? kLayoutStoredMembers : 0));
  put<1>(out, kAtRunContinues, h.run_continues ? 1 : 0);
  put<8>(out, kAtRunOffset, h.run_offset);
  put<1>(out, kAtHeaderParityLevel, h.header_parity_level);
  put<4>(out, kAtHeaderCrc, header_crc(out, path));
  return out;
}

EntryHeaderBytes encode_end_record(std::uint64_t entries) {
  EntryHeaderBytes out{};
  put<8>(out, kAtEntryCount, entries);
  put<4>(out, kAtHeaderCrc, header_crc(out, {}));
  return out;
}

std::uint16_t path_length(std::span<const std::uint8_t, kEntryHeaderBytes> bytes) {
  return std::uint16_t(get<2>(bytes, kAtPathLength));
}

std::optional<EntryHeader> decode_entry_header(std::span<const std::uint8_t, kEntryHeaderBytes> b,
                                               std::string_view path, std::string& error) {
  auto fail = [&](const char* why) {
    error = why;
    return std::nullopt;
  };
  if (path.empty() || path.size() != path_length(b)) return fail("wrong path length");
  if (get<4>(b, kAtHeaderCrc) != header_crc(b, path)) return fail("entry header check failed");
  if ((b[kAtLayout] & ~kLayoutKnown) || b[kAtRunContinues] > 1 ||
      !zero(b.subspan(kAtHeaderParityLevel + 1, kAtHeaderCrc - kAtHeaderParityLevel - 1)))
    return fail("unknown entry header fields");
  EntryHeader h;
  const std::uint8_t type = b[kAtType];
  const std::uint8_t flags = b[kAtFlags];
  if (type > std::uint8_t(EntryType::directory)) return fail("unknown entry type");
  h.type = EntryType(type);
  h.level = b[kAtLevel];
  h.parity_level = b[kAtParityLevel];
  h.original = get<8>(b, kAtOriginal);
  h.stored = get<8>(b, kAtStored);
  h.blob = get<8>(b, kAtBlob);
  h.mode = std::uint32_t(get<4>(b, kAtMode));
  h.mtime_seconds = std::int64_t(get<8>(b, kAtMtimeSeconds));
  h.mtime_nanoseconds = std::uint32_t(get<4>(b, kAtMtimeNanoseconds));
  h.content_crc = std::uint32_t(get<4>(b, kAtContentCrc));
  h.member_bytes = std::uint32_t(get<4>(b, kAtMemberBytes));
  h.resilient = b[kAtLayout] & kLayoutResilient;
  h.header_parity_level = b[kAtHeaderParityLevel];
  h.in_run = b[kAtLayout] & kLayoutInRun;
  h.stored_members = b[kAtLayout] & kLayoutStoredMembers;
  h.run_continues = b[kAtRunContinues];
  h.run_offset = get<8>(b, kAtRunOffset);
  const bool directory = h.type == EntryType::directory;
  if (h.level > 9 || h.parity_level > bch::kMaxLevel) return fail("unknown level");
  if (flags != ((directory ? kFlagDirectory : 0) | (h.parity_level ? kFlagParity : 0)))
    return fail("flags do not match the entry");
  if (h.mode > 07777 || h.mtime_nanoseconds >= 1'000'000'000u) return fail("bad mode or time");
  if (h.resilient != (h.header_parity_level != 0) || h.header_parity_level > bch::kMaxLevel)
    return fail("unknown header parity level");
  const std::uint64_t header_parity = header_parity_size(h, path.size());
  if (directory &&
      (h.original || h.stored != header_parity || h.blob || h.member_bytes || h.content_crc))
    return fail("directory with content");
  if ((h.original == 0) != (h.blob == 0) || (h.original == 0) != (h.member_bytes == 0))
    return fail("sizes do not match");
  if (h.member_bytes > kMaxMemberBytes) return fail("member size too large");
  if (h.original == 0 && h.stored_members) return fail("stored members without content");
  if (!h.in_run && (h.run_continues || h.run_offset)) return fail("run fields outside a run");
  // A run is one member, so each of its entries is a single member's part, and the whole run
  // stays within a member's bound.
  if (h.in_run && (h.original == 0 || h.member_bytes != h.original || h.stored_members ||
                   h.run_offset > kMaxMemberBytes || kMaxMemberBytes - h.run_offset < h.original))
    return fail("run fields do not match the entry");
  if (h.stored < h.blob || h.stored - h.blob < header_parity ||
      h.stored - h.blob - header_parity != bch::parity_size(h.parity_level, h.blob))
    return fail("stored size does not match the parity level");
  return h;
}

std::uint64_t header_parity_size(const EntryHeader& h, std::size_t path_bytes) {
  return h.resilient ? bch::parity_size(h.header_parity_level, kEntryHeaderBytes + path_bytes) : 0;
}

std::optional<std::uint64_t> decode_end_record(std::span<const std::uint8_t, kEntryHeaderBytes> b) {
  if (get<4>(b, kAtHeaderCrc) != header_crc(b, {})) return std::nullopt;
  if (!zero(b.first(kAtEntryCount)) || !zero(b.subspan(14, kAtHeaderCrc - 14))) return std::nullopt;
  return get<8>(b, kAtEntryCount);
}

}  // namespace kvarc
