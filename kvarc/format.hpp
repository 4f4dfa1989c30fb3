// kvarc/format.hpp: the container's records as values, and their exact byte images.
//
// An archive is a file header, its entries and an end record, which in the resilient layout the
// recovery record follows. An entry is an 80-byte header, its path (UTF-8, no terminator) and
// `stored` bytes: the header parity (resilient layout only), the blob (the content's lzip
// members) and the blob's parity. The end record is an entry header with a path length of 0 and
// the number of entries. Integers are little-endian, fields packed at the places layout.hpp
// gives, every check a CRC-32. A record is only ever built from bytes through decode_*, which
// checks everything it can see on its own; what needs the file around it (sizes against the
// file's length) is the reader's job.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kvarc/layout.hpp"

namespace kvarc {

constexpr std::size_t kMaxPathBytes = 4096;

// Bits of an entry header's kEntryLayout; each tells a layout that the first release did not
// write, so that a reader of that release refuses such an entry instead of misreading it.
constexpr std::uint8_t kLayoutResilient = 0x01;      // header parity in `stored`, recovery record
constexpr std::uint8_t kLayoutInRun = 0x02;          // the blob is part of a run's lzip member
constexpr std::uint8_t kLayoutStoredMembers = 0x04;  // the blob may hold stored members
constexpr std::uint8_t kLayoutKnown = kLayoutResilient | kLayoutInRun | kLayoutStoredMembers;

// Largest number of original bytes in one lzip member; bounds what one decompression produces
// before its size is checked, whatever an archive claims.
constexpr std::uint32_t kMaxMemberBytes = 64u << 20;

enum class EntryType : std::uint8_t { file = 0, directory = 1 };

struct EntryHeader {
  EntryType type = EntryType::file;
  std::uint8_t level = 6;          // compression level 0..9
  std::uint8_t parity_level = 0;   // 0 none, else the BCH level, bch::kMaxLevel at most
  std::uint64_t original = 0;      // content bytes
  std::uint64_t stored = 0;        // blob + parity bytes after the path
  std::uint64_t blob = 0;          // lzip members
  std::uint32_t mode = 0;          // permission bits, 07777 at most
  std::int64_t mtime_seconds = 0;  // since 1970-01-01 00:00 UTC
  std::uint32_t mtime_nanoseconds = 0;
  std::uint32_t content_crc = 0;   // CRC-32 of the original content
  std::uint32_t member_bytes = 0;  // original bytes per lzip member, the last may hold fewer
  // The damage-resilient layout: `stored` begins with the BCH parity, at header_parity_level,
  // of the 80 header bytes followed by the path; the blob follows it.
  bool resilient = false;
  std::uint8_t header_parity_level = 0;  // a BCH level when resilient, else 0
  bool stored_members = false;           // some members are stored as they are, not compressed
  // A run: consecutive entries whose contents are one lzip member, cut by a sync flush at the
  // end of each entry's content, so that each blob holds the bytes that encode its entry's.
  bool in_run = false;
  bool run_continues = false;    // the next entry continues this entry's run
  std::uint64_t run_offset = 0;  // content bytes of the run before this entry's
};

// Bytes of header parity at the start of `stored`: 0 for the layout of 1.0.0.
std::uint64_t header_parity_size(const EntryHeader& header, std::size_t path_bytes);

using FileHeaderBytes = std::array<std::uint8_t, kFileHeaderBytes>;
using EntryHeaderBytes = std::array<std::uint8_t, kEntryHeaderBytes>;

FileHeaderBytes encode_file_header();
// Empty when the bytes are a valid file header, otherwise the reason.
std::string check_file_header(std::span<const std::uint8_t, kFileHeaderBytes> bytes);
// Whether the file header's CRC matches its bytes: a header that fails it is damaged, one that
// holds it and still fails check_file_header is another format.
bool file_header_check_holds(std::span<const std::uint8_t, kFileHeaderBytes> bytes);

EntryHeaderBytes encode_entry_header(const EntryHeader& header, std::string_view path);
// The end record: path length 0, the number of entries, its own check.
EntryHeaderBytes encode_end_record(std::uint64_t entries);

// The path length of a header image; 0 for the end record.
std::uint16_t path_length(std::span<const std::uint8_t, kEntryHeaderBytes> bytes);

// Decodes an entry header whose path has been read too. On failure `error` says why.
std::optional<EntryHeader> decode_entry_header(
    std::span<const std::uint8_t, kEntryHeaderBytes> bytes, std::string_view path,
    std::string& error);
// The entry count of a valid end record, or nothing.
std::optional<std::uint64_t> decode_end_record(
    std::span<const std::uint8_t, kEntryHeaderBytes> bytes);

}  // namespace kvarc
