// kvarc/reader.hpp: walks an archive's records, trusting nothing it reads: every size is
// checked against the file before anything is read or allocated by it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kvarc/format.hpp"
#include "kvarc/fs.hpp"

namespace kvarc {

struct EntryRecord {
  EntryHeader header;
  std::string path;
  std::uint64_t data_offset = 0;    // where the blob starts; the parity follows it
  std::uint64_t header_parity = 0;  // bytes of header parity before data_offset, inside `stored`
  std::uint64_t header_bits_repaired = 0;  // by the header's parity
  bool truncated = false;                  // the archive ends within the entry's data
};

class ArchiveReader {
 public:
  // Opens the archive, rebuilds what its recovery record can of any damage, and checks its
  // file header. Throws Error.
  explicit ArchiveReader(const std::string& path);

  // The next entry, or nothing after the end record that closes the file. A header beyond
  // repair costs only its own entry: the reader goes on at the next header whose check holds,
  // and take_losses() says what was skipped. Throws Error when nothing can be found after the
  // damage, or the archive ends within it.
  std::optional<EntryRecord> next();

  // What next() skipped since the last call, one line per damaged header.
  std::vector<std::string> take_losses();
  // Entries lost to damaged headers so far, and headers their parity repaired.
  std::uint64_t lost() const { return lost_; }
  std::uint64_t headers_repaired() const { return headers_repaired_; }

  // After next() has returned nothing: empty, or why the end record was damaged but could be
  // done without, for the caller to say once its entries are done.
  const std::string& end_record_note() const { return end_record_note_; }

  // What the recovery record found and rebuilt, one line each, for the caller to say first.
  const std::vector<std::string>& recovery_notes() const { return recovery_notes_; }

  // The archive's bytes as repaired by its recovery record: exactly buffer.size() bytes at
  // `offset` or Error("archive is truncated").
  void read_exactly(std::uint64_t offset, std::span<std::uint8_t> buffer);
  // Whether `bytes` bytes at `offset` can be read so.
  bool readable(std::uint64_t offset, std::uint64_t bytes) const;

 private:
  [[noreturn]] void fail(const std::string& why) const;
  bool recover(unsigned threads);  // whether the archive has a recovery record
  void repair_in_blocks();
  void patch(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  bool at_end(std::string& why);
  std::optional<EntryRecord> entry_at(std::uint64_t offset, std::string& why);
  std::optional<EntryHeader> repaired_header(std::uint64_t offset, std::string& path,
                                             std::uint64_t& bits);
  std::optional<std::uint64_t> next_header(std::uint64_t from);
  std::string stated_path(std::uint64_t header, std::uint64_t resume);
  // Reads headers and paths through a window of the file: an archive of many small entries
  // would otherwise cost two system calls per entry.
  void read_record(std::uint64_t offset, std::span<std::uint8_t> buffer);

  std::string path_;
  fs::File file_;
  std::uint64_t size_ = 0;  // the archive's end: the file's, or where its recovery record starts
  std::uint64_t readable_ =
      0;  // what can be read of that: the file, then any blocks rebuilt past it
  std::uint64_t position_ = 0;
  std::uint64_t entries_ = 0;
  std::string end_record_note_;
  std::vector<std::string> recovery_notes_;
  std::vector<std::string> losses_;
  std::uint64_t lost_ = 0;
  std::uint64_t headers_repaired_ = 0;
  bool resilient_ = false;       // an entry of the resilient layout has been read
  int header_parity_level_ = 0;  // the last such entry's
  // Blocks the recovery record rebuilt, by offset, read instead of the file's.
  std::map<std::uint64_t, std::vector<std::uint8_t>> rebuilt_;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_at_ = 0;
};

// What an entry's header parity repaired, as the listing and extraction say it.
std::string header_note(const EntryRecord& record);

// Reads exactly buffer.size() bytes at `offset` or throws Error naming the archive.
void read_exactly(fs::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer);

}  // namespace kvarc
