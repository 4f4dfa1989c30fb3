#include "kvarc/format.hpp"

#include <algorithm>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/little_endian.hpp"

namespace kvarc {
namespace {

template <HeaderField F>
std::uint64_t field(std::span<const std::uint8_t> bytes) {
  return get<F.bytes>(bytes, F.at);
}

template <HeaderField F>
void set(std::span<std::uint8_t> bytes, std::uint64_t value) {
  put<F.bytes>(bytes, F.at, value);
}

std::uint32_t header_crc(std::span<const std::uint8_t> bytes, std::string_view path) {
  const std::uint32_t crc = crc32(bytes.first(kEntryHeaderCrc.at));
  return crc32({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()}, crc);
}

bool zero(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

// The zero bytes of a record from the end of one field to the start of another.
std::span<const std::uint8_t> between(std::span<const std::uint8_t> bytes, HeaderField after,
                                      HeaderField before) {
  return bytes.subspan(after.at + after.bytes, before.at - after.at - after.bytes);
}

}  // namespace

FileHeaderBytes encode_file_header() {
  FileHeaderBytes out{};
  std::copy(kFileMagic.begin(), kFileMagic.end(), out.begin());
  set<kFileVersion>(out, kFormatVersion);
  set<kFileHeaderCrc>(out, crc32(std::span(out).first(kFileHeaderCrc.at)));
  return out;
}

std::string check_file_header(std::span<const std::uint8_t, kFileHeaderBytes> bytes) {
  if (!std::equal(kFileMagic.begin(), kFileMagic.end(), bytes.begin()))
    return "not a kvarc archive";
  const std::uint64_t version = field<kFileVersion>(bytes);
  if (version != kFormatVersion)
    return "format version " + std::to_string(version) + " is not supported";
  if (field<kFileHeaderCrc>(bytes) != crc32(bytes.first(kFileHeaderCrc.at)) ||
      !zero(between(bytes, kFileVersion, kFileHeaderCrc)))
    return "damaged archive header";
  return {};
}

bool file_header_check_holds(std::span<const std::uint8_t, kFileHeaderBytes> bytes) {
  return field<kFileHeaderCrc>(bytes) == crc32(bytes.first(kFileHeaderCrc.at));
}

EntryHeaderBytes encode_entry_header(const EntryHeader& h, std::string_view path) {
  EntryHeaderBytes out{};
  const bool directory = h.type == EntryType::directory;
  set<kEntryPathLength>(out, path.size());
  set<kEntryLevel>(out, h.level);
  set<kEntryType>(out, std::uint8_t(h.type));
  set<kEntryFlags>(out, (directory ? kFlagDirectory : 0) | (h.parity_level ? kFlagParity : 0));
  set<kEntryParityLevel>(out, h.parity_level);
  set<kEntryOriginal>(out, h.original);
  set<kEntryStored>(out, h.stored);
  set<kEntryBlob>(out, h.blob);
  set<kEntryMode>(out, h.mode);
  set<kEntryMtimeSeconds>(out, std::uint64_t(h.mtime_seconds));
  set<kEntryMtimeNanoseconds>(out, h.mtime_nanoseconds);
  set<kEntryContentCrc>(out, h.content_crc);
  set<kEntryMemberBytes>(out, h.member_bytes);
  set<kEntryLayout>(out, (h.resilient ? kLayoutResilient : 0) | (h.in_run ? kLayoutInRun : 0) |
                             (h.stored_members ? kLayoutStoredMembers : 0));
  set<kEntryRunContinues>(out, h.run_continues ? 1 : 0);
  set<kEntryRunOffset>(out, h.run_offset);
  set<kEntryHeaderParityLevel>(out, h.header_parity_level);
  set<kEntryHeaderCrc>(out, header_crc(out, path));
  return out;
}

EntryHeaderBytes encode_end_record(std::uint64_t entries) {
  EntryHeaderBytes out{};
  set<kEndEntryCount>(out, entries);
  set<kEntryHeaderCrc>(out, header_crc(out, {}));
  return out;
}

std::uint16_t path_length(std::span<const std::uint8_t, kEntryHeaderBytes> bytes) {
  return std::uint16_t(field<kEntryPathLength>(bytes));
}

std::optional<EntryHeader> decode_entry_header(std::span<const std::uint8_t, kEntryHeaderBytes> b,
                                               std::string_view path, std::string& error) {
  auto fail = [&](const char* why) {
    error = why;
    return std::nullopt;
  };
  if (path.empty() || path.size() != path_length(b)) return fail("wrong path length");
  if (field<kEntryHeaderCrc>(b) != header_crc(b, path)) return fail("entry header check failed");
  if ((b[kEntryLayout.at] & ~kLayoutKnown) || b[kEntryRunContinues.at] > 1 ||
      !zero(between(b, kEntryHeaderParityLevel, kEntryHeaderCrc)))
    return fail("unknown entry header fields");
  EntryHeader h;
  const std::uint8_t type = b[kEntryType.at];
  const std::uint8_t flags = b[kEntryFlags.at];
  if (type > std::uint8_t(EntryType::directory)) return fail("unknown entry type");
  h.type = EntryType(type);
  h.level = b[kEntryLevel.at];
  h.parity_level = b[kEntryParityLevel.at];
  h.original = field<kEntryOriginal>(b);
  h.stored = field<kEntryStored>(b);
  h.blob = field<kEntryBlob>(b);
  h.mode = std::uint32_t(field<kEntryMode>(b));
  h.mtime_seconds = std::int64_t(field<kEntryMtimeSeconds>(b));
  h.mtime_nanoseconds = std::uint32_t(field<kEntryMtimeNanoseconds>(b));
  h.content_crc = std::uint32_t(field<kEntryContentCrc>(b));
  h.member_bytes = std::uint32_t(field<kEntryMemberBytes>(b));
  h.resilient = b[kEntryLayout.at] & kLayoutResilient;
  h.header_parity_level = b[kEntryHeaderParityLevel.at];
  h.in_run = b[kEntryLayout.at] & kLayoutInRun;
  h.stored_members = b[kEntryLayout.at] & kLayoutStoredMembers;
  h.run_continues = b[kEntryRunContinues.at];
  h.run_offset = field<kEntryRunOffset>(b);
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
  if (field<kEntryHeaderCrc>(b) != header_crc(b, {})) return std::nullopt;
  if (!zero(b.first(kEndEntryCount.at)) || !zero(between(b, kEndEntryCount, kEntryHeaderCrc)))
    return std::nullopt;
  return field<kEndEntryCount>(b);
}

}  // namespace kvarc
