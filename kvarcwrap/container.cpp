#include "kvarcwrap/container.hpp"

#include "kvarcwrap/fs.hpp"

#include <algorithm>

namespace kvarcwrap {

namespace {

std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

std::uint64_t read_field(std::span<const std::uint8_t> bytes, kvarc::HeaderField field) {
  return little_endian(bytes.subspan(field.at, field.bytes));
}

}  // namespace

EntryHeader parse_entry_header(std::span<const std::uint8_t, kEntryHeaderSize> bytes) {
  EntryHeader h;
  h.path_length = static_cast<std::uint16_t>(read_field(bytes, kvarc::kEntryPathLength));
  h.level = static_cast<std::uint8_t>(read_field(bytes, kvarc::kEntryLevel));
  h.flags = static_cast<std::uint8_t>(read_field(bytes, kvarc::kEntryFlags));
  h.original = read_field(bytes, kvarc::kEntryOriginal);
  h.stored = read_field(bytes, kvarc::kEntryStored);
  h.blob = read_field(bytes, kvarc::kEntryBlob);
  return h;
}

FileHeaderStatus read_file_header(std::FILE* file, unsigned& version) {
  std::array<std::uint8_t, kFileHeaderSize> head{};
  if (std::fread(head.data(), 1, head.size(), file) != head.size() ||
      !std::equal(kvarc::kFileMagic.begin(), kvarc::kFileMagic.end(), head.begin()))
    return FileHeaderStatus::bad_magic;
  version = static_cast<unsigned>(read_field(head, kvarc::kFileVersion));
  return version == kSupportedVersion ? FileHeaderStatus::ok : FileHeaderStatus::bad_version;
}

EntryStatus read_entry(std::FILE* file, Entry& entry) {
  std::array<std::uint8_t, kEntryHeaderSize> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  constexpr kvarc::HeaderField kLength = kvarc::kEntryPathLength;
  if (got < kLength.at + kLength.bytes || read_field(head, kLength) == 0) return EntryStatus::end;
  if (got < head.size()) return EntryStatus::truncated_header;
  entry.header = parse_entry_header(head);
  entry.path.resize(entry.header.path_length);
  if (std::fread(entry.path.data(), 1, entry.path.size(), file) != entry.path.size())
    return EntryStatus::truncated_path;
  if (!skip_forward(file, entry.header.stored)) return EntryStatus::truncated_data;
  return EntryStatus::entry;
}

bool skip_forward(std::FILE* file, std::uint64_t count) {
  const std::int64_t here = tell_file(file);
  if (here < 0 || !seek_file(file, 0, SEEK_END)) return false;
  const std::int64_t end = tell_file(file);
  if (end < 0) return false;
  if (here >= end || count >= static_cast<std::uint64_t>(end - here)) return true;
  return seek_file(file, here + static_cast<std::int64_t>(count), SEEK_SET);
}

}  // namespace kvarcwrap
