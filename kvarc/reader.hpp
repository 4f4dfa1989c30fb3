// kvarc/reader.hpp: walks an archive's records, trusting nothing it reads: every size is
// checked against the file before anything is read or allocated by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kvarc/format.hpp"
#include "kvarc/fs.hpp"

namespace kvarc {

struct EntryRecord {
  EntryHeader header;
  std::string path;
  std::uint64_t data_offset = 0;   // where the blob starts; the parity follows it
};

class ArchiveReader {
public:
  // Opens the archive and checks its file header. Throws Error.
  explicit ArchiveReader(const std::string& path);

  // The next entry, or nothing after the end record that closes the file. Throws Error for a
  // damaged header or a truncated archive; the entries after it cannot be found.
  std::optional<EntryRecord> next();

  // After next() has returned nothing: empty, or why the end record was damaged but could be
  // done without, for the caller to say once its entries are done.
  const std::string& end_record_note() const { return end_record_note_; }

  fs::File& file() { return file_; }

private:
  [[noreturn]] void fail(const std::string& why) const;
  // Reads headers and paths through a window of the file: an archive of many small entries
  // would otherwise cost two system calls per entry.
  void read_record(std::uint64_t offset, std::span<std::uint8_t> buffer);

  std::string path_;
  fs::File file_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t entries_ = 0;
  std::string end_record_note_;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_at_ = 0;
};

// Reads exactly buffer.size() bytes at `offset` or throws Error naming the archive.
void read_exactly(fs::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer);

} // namespace kvarc
