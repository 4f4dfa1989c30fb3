#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "kvarc/layout.hpp"

namespace kvarcwrap {

// The archive container as the wrapper reads it: a file header (magic and version), then
// entries of a fixed-size header, the path and `stored` bytes of data, closed by a path length
// of 0. Where each field sits is kvarc's own layout, so the two read the same bytes.
constexpr std::size_t kFileHeaderSize = kvarc::kFileHeaderBytes;
constexpr std::size_t kEntryHeaderSize = kvarc::kEntryHeaderBytes;
constexpr unsigned kSupportedVersion = kvarc::kFormatVersion;
constexpr std::uint8_t kFlagDirectory = kvarc::kFlagDirectory;
constexpr std::uint8_t kFlagParity = kvarc::kFlagParity;

struct EntryHeader {
  std::uint16_t path_length = 0;
  std::uint8_t level = 0;
  std::uint8_t flags = 0;
  std::uint64_t original = 0;
  std::uint64_t stored = 0;
  std::uint64_t blob = 0;
};

struct Entry {
  EntryHeader header;
  std::string path;
};

enum class FileHeaderStatus { ok, bad_magic, bad_version };

enum class EntryStatus { entry, end, truncated_header, truncated_path, truncated_data };

EntryHeader parse_entry_header(std::span<const std::uint8_t, kEntryHeaderSize> bytes);

// Reads the file header; `version` is set whenever the magic matched.
FileHeaderStatus read_file_header(std::FILE* file, unsigned& version);

// Reads the next entry and skips its data. The entries end at a zero path length or where fewer
// than two header bytes remain.
EntryStatus read_entry(std::FILE* file, Entry& entry);

// Moves forward by `count` bytes; a target past the end of the file leaves the file at its end,
// so that the next read finds the end whatever the file system allows as a seek position.
bool skip_forward(std::FILE* file, std::uint64_t count);

}  // namespace kvarcwrap
