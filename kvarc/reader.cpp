#include "kvarc/reader.hpp"

#include <algorithm>
#include <bit>

#include "kvarc/error.hpp"
#include "kvarc/source.hpp"

namespace kvarc {
namespace {

// The end record tells nothing the entries do not tell again, so a damaged one loses nothing
// once the entries before it have been read. In the last 80 bytes of the file, a record within
// this many bits of the end record those entries call for is that record, damaged; further
// away it may be anything (an entry header cut off by truncation, whose path and data are
// gone), and the archive stays damaged.
constexpr unsigned kEndRecordDamageBits = 8;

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

} // namespace

void read_exactly(fs::File& file, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (file.read_at(offset, buffer) != buffer.size()) throw Error("archive is truncated");
}

ArchiveReader::ArchiveReader(const std::string& path)
    : path_(path), file_(fs::File::open_read(regular_file(path))), size_(file_.size()) {
  FileHeaderBytes header{};
  if (size_ < header.size()) fail("not a kvarc archive");
  read_exactly(file_, 0, header);
  if (std::string why = check_file_header(header); !why.empty()) fail(why);
  position_ = header.size();
}

void ArchiveReader::fail(const std::string& why) const { throw Error(path_ + ": " + why); }

void ArchiveReader::read_record(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  constexpr std::size_t kWindowBytes = 64 << 10;
  const bool inside = offset >= window_at_ && offset - window_at_ <= window_.size() &&
                      window_.size() - (offset - window_at_) >= buffer.size();
  if (!inside && buffer.size() <= kWindowBytes / 2) {
    window_.resize(std::size_t(std::min<std::uint64_t>(kWindowBytes, size_ - std::min(offset, size_))));
    window_.resize(file_.read_at(offset, window_));
    window_at_ = offset;
  }
  if (offset < window_at_ || offset - window_at_ > window_.size() ||
      window_.size() - (offset - window_at_) < buffer.size())
    return read_exactly(file_, offset, buffer);
  const auto from = window_.begin() + std::ptrdiff_t(offset - window_at_);
  std::copy(from, from + std::ptrdiff_t(buffer.size()), buffer.begin());
}

std::optional<EntryRecord> ArchiveReader::next() {
  EntryHeaderBytes bytes{};
  if (size_ - position_ < bytes.size()) fail("truncated archive (no end record)");
  read_record(position_, bytes);
  const std::string at = " at offset " + std::to_string(position_);
  const std::uint16_t length = path_length(bytes);
  if (size_ - position_ == bytes.size() && !(length == 0 && decode_end_record(bytes)) &&
      differing_bits(bytes, encode_end_record(entries_)) <= kEndRecordDamageBits) {
    end_record_note_ = path_ + ": damaged end record" + at + " (ignored: the entries before it are complete)";
    return std::nullopt;
  }
  if (length == 0) {
    const std::optional<std::uint64_t> count = decode_end_record(bytes);
    if (!count) fail("damaged end record" + at);
    if (*count != entries_) fail("end record counts " + std::to_string(*count) + " entries, found " +
                                 std::to_string(entries_));
    if (size_ - position_ != bytes.size()) fail("data after the end record");
    return std::nullopt;
  }
  EntryRecord record;
  const std::uint64_t path_offset = position_ + bytes.size();
  if (length > kMaxPathBytes) fail("damaged entry header" + at + " (path too long)");
  if (size_ - path_offset < length) fail("truncated archive" + at);
  record.path.resize(length);
  read_record(path_offset, {reinterpret_cast<std::uint8_t*>(record.path.data()), record.path.size()});
  std::string why;
  std::optional<EntryHeader> header = decode_entry_header(bytes, record.path, why);
  if (!header) fail("damaged entry header" + at + " (" + why + ")");
  record.header = *header;
  record.data_offset = path_offset + length;
  // The end record must still fit after the data.
  if (size_ - record.data_offset < kEntryHeaderBytes ||
      size_ - record.data_offset - kEntryHeaderBytes < header->stored)
    fail("truncated archive in " + record.path);
  position_ = record.data_offset + header->stored;
  ++entries_;
  return record;
}

} // namespace kvarc
