#include "kvarc/reader.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "kvarc/bch.hpp"
#include "kvarc/error.hpp"
#include "kvarc/pool.hpp"
#include "kvarc/recovery.hpp"
#include "kvarc/source.hpp"

namespace kvarc {
namespace {

// The end record tells nothing the entries do not tell again, so a damaged one loses nothing
// once the entries before it have been read. In the last 80 bytes of the file, a record within
// this many bits of the end record those entries call for is that record, damaged; further
// away it may be anything (an entry header cut off by truncation, whose path and data are
// gone), and the archive stays damaged.
constexpr unsigned kEndRecordDamageBits = 8;

// Further than this from the one valid file header, 16 bytes may be anything (another file).
constexpr unsigned kFileHeaderDamageBits = 16;

unsigned differing_bits(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < a.size(); ++i) bits += unsigned(std::popcount(unsigned(a[i] ^ b[i])));
  return bits;
}

// Opening a pipe or a device to read it would wait for a writer, or read forever.
const std::string& regular_file(const std::string& path) {
  const std::optional<source::Snapshot> found = source::follow(path);
  if (found && found->status.kind != fs::Kind::file) throw Error(path + ": not a regular file");
  return path;
}

}  // namespace

void read_exactly(fs::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (file.read_at(offset, buffer) != buffer.size()) throw Error("archive is truncated");
}

ArchiveReader::ArchiveReader(const std::string& path)
    : path_(path),
      file_(fs::File::open_read(regular_file(path))),
      size_(file_.size()),
      readable_(size_) {
  FileHeaderBytes header{};
  if (size_ < header.size()) fail("not a kvarc archive");
  const bool recovery_record = recover(worker_count());
  read_exactly(0, header);
  // The file header has one valid value: a damaged one close to it is that header, and so is
  // anything in its place when a recovery record or the first entry header says what the
  // file is.
  if (std::string why = check_file_header(header); !why.empty()) {
    const bool kvarc = recovery_record || next_header(kFileHeaderBytes) == kFileHeaderBytes;
    const bool near = differing_bits(header, encode_file_header()) <= kFileHeaderDamageBits;
    if (file_header_check_holds(header) || (!kvarc && !near)) fail(why);
    recovery_notes_.push_back(path_ +
                              ": damaged archive header (ignored: it has only one valid value)");
  }
  position_ = header.size();
}

void ArchiveReader::fail(const std::string& why) const { throw Error(path_ + ": " + why); }

void ArchiveReader::read_exactly(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (offset > readable_ || readable_ - offset < buffer.size()) throw Error("archive is truncated");
  const std::size_t got = file_.read_at(offset, buffer);
  std::fill(buffer.begin() + std::ptrdiff_t(got), buffer.end(), std::uint8_t(0));
  // Rebuilt blocks are aligned, so the first that can overlap starts in `offset`'s block.
  const std::uint64_t first = offset / recovery::kBlockBytes * recovery::kBlockBytes;
  for (auto it = rebuilt_.lower_bound(first);
       it != rebuilt_.end() && it->first < offset + buffer.size(); ++it) {
    const std::uint64_t from = std::max(it->first, offset);
    const std::uint64_t to = std::min(it->first + it->second.size(), offset + buffer.size());
    std::copy(it->second.begin() + std::ptrdiff_t(from - it->first),
              it->second.begin() + std::ptrdiff_t(to - it->first),
              buffer.begin() + std::ptrdiff_t(from - offset));
  }
}

void ArchiveReader::read_record(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  constexpr std::size_t kWindowBytes = 64 << 10;
  // Rebuilt blocks and the end of what can be read are read_exactly's to handle.
  if (!rebuilt_.empty() || !readable(offset, buffer.size())) return read_exactly(offset, buffer);
  const bool inside = offset >= window_at_ && offset - window_at_ <= window_.size() &&
                      window_.size() - (offset - window_at_) >= buffer.size();
  if (!inside && buffer.size() <= kWindowBytes / 2) {
    window_.resize(std::size_t(std::min<std::uint64_t>(kWindowBytes, readable_ - offset)));
    window_.resize(file_.read_at(offset, window_));
    window_at_ = offset;
  }
  if (offset < window_at_ || offset - window_at_ > window_.size() ||
      window_.size() - (offset - window_at_) < buffer.size())
    return read_exactly(offset, buffer);
  const auto from = window_.begin() + std::ptrdiff_t(offset - window_at_);
  std::copy(from, from + std::ptrdiff_t(buffer.size()), buffer.begin());
}

std::optional<EntryRecord> ArchiveReader::next() {
  for (;;) {
    std::string why;
    std::optional<EntryRecord> record;
    if (at_end(why)) return std::nullopt;
    if (why.empty() && (record = entry_at(position_, why))) {
      position_ = record->data_offset + (record->header.stored - record->header_parity);
      ++entries_;
      return record;
    }
    // Nothing this header says can be trusted, its sizes least: the next header whose check
    // holds is where the archive goes on. Only what lay between is lost.
    const std::uint64_t damaged = position_;
    const std::optional<std::uint64_t> resume = next_header(damaged + 1);
    const std::string at = " at offset " + std::to_string(damaged);
    if (!resume) {
      if (why.find("truncated") != std::string::npos) fail(why);
      fail("damaged entry header" + at + " (" + why + "), and no entry header after it");
    }
    losses_.push_back(path_ + ": damaged entry header" + at + " (" + why + "): " +
                      std::to_string(*resume - damaged) + " bytes lost, reading on at offset " +
                      std::to_string(*resume) + stated_path(damaged, *resume));
    position_ = *resume;
    ++lost_;
  }
}

// The path a damaged header states, when it lies whole in the bytes lost: it names the entry
// that is most likely gone, though it may be damaged too.
std::string ArchiveReader::stated_path(std::uint64_t header, std::uint64_t resume) {
  EntryHeaderBytes bytes{};
  if (!readable(header, bytes.size())) return {};
  read_exactly(header, bytes);
  const std::uint16_t length = path_length(bytes);
  if (length == 0 || length > kMaxPathBytes || header + bytes.size() + length > resume) return {};
  std::string path(length, '\0');
  read_exactly(header + bytes.size(), {reinterpret_cast<std::uint8_t*>(path.data()), path.size()});
  return "; its path reads \"" + path + "\"";
}

std::vector<std::string> ArchiveReader::take_losses() { return std::exchange(losses_, {}); }

bool ArchiveReader::at_end(std::string& why) {
  EntryHeaderBytes bytes{};
  const std::string at = " at offset " + std::to_string(position_);
  if (position_ > size_ || size_ - position_ < bytes.size()) {
    if (lost_ == 0) fail("truncated archive (no end record)");
    why = "truncated archive" + at;
    return false;
  }
  if (!readable(position_, bytes.size())) {
    why = "truncated archive" + at;
    return false;
  }
  read_record(position_, bytes);
  const bool last = size_ - position_ == bytes.size();
  const std::uint16_t length = path_length(bytes);
  const std::optional<std::uint64_t> count = length == 0 ? decode_end_record(bytes) : std::nullopt;
  // Entries lost to damage leave the count short of the record's.
  const bool counts = count && (lost_ ? *count >= entries_ : *count == entries_);
  if (last && !counts && lost_ == 0 &&
      differing_bits(bytes, encode_end_record(entries_)) <= kEndRecordDamageBits) {
    end_record_note_ =
        path_ + ": damaged end record" + at + " (ignored: the entries before it are complete)";
    return true;
  }
  if (length != 0) return false;
  // A path length of 0 with more than an end record after it is a damaged header.
  if (!count && !last) {
    why = "path length 0 before the end";
    return false;
  }
  if (!count) fail("damaged end record" + at);
  if (!counts)
    fail("end record counts " + std::to_string(*count) + " entries, found " +
         std::to_string(entries_));
  if (!last) {
    if (!resilient_) fail("data after the end record");
    end_record_note_ =
        path_ +
        ": damaged recovery record after the end record (ignored: the entries before it are "
        "complete)";
  }
  return true;
}

bool ArchiveReader::readable(std::uint64_t offset, std::uint64_t bytes) const {
  return offset <= readable_ && readable_ - offset >= bytes;
}

std::optional<EntryRecord> ArchiveReader::entry_at(std::uint64_t offset, std::string& why) {
  EntryHeaderBytes bytes{};
  read_record(offset, bytes);
  const std::string at = " at offset " + std::to_string(offset);
  const std::uint16_t length = path_length(bytes);
  EntryRecord record;
  const std::uint64_t path_offset = offset + bytes.size();
  std::optional<EntryHeader> header;
  if (length > kMaxPathBytes) {
    why = "path too long";
  } else if (!readable(path_offset, length)) {
    why = "truncated archive" + at;
  } else {
    record.path.resize(length);
    read_record(path_offset,
                {reinterpret_cast<std::uint8_t*>(record.path.data()), record.path.size()});
    header = decode_entry_header(bytes, record.path, why);
  }
  if (!header) header = repaired_header(offset, record.path, record.header_bits_repaired);
  if (!header) return std::nullopt;
  why.clear();
  record.header = *header;
  record.header_parity = header_parity_size(*header, record.path.size());
  record.data_offset = path_offset + record.path.size() + record.header_parity;
  resilient_ = resilient_ || header->resilient;
  if (header->resilient) header_parity_level_ = header->header_parity_level;
  // The end record must still fit after the data.
  if (size_ - path_offset - record.path.size() < kEntryHeaderBytes ||
      size_ - path_offset - record.path.size() - kEntryHeaderBytes < header->stored ||
      !readable(path_offset, record.path.size() + header->stored)) {
    // An archive cut off within the entry: what is there of it may still be read.
    if (lost_ == 0 && !readable(path_offset, record.path.size() + header->stored)) {
      record.truncated = true;
      return record;
    }
    why = "truncated archive in " + record.path;
    return std::nullopt;
  }
  return record;
}

std::string header_note(const EntryRecord& record) {
  return record.path + ": repaired " + std::to_string(record.header_bits_repaired) +
         " bit errors in its header";
}

}  // namespace kvarc
