// The parts of the archive reader that deal with damage beyond what an entry's own parity
// repairs: the recovery record, headers repaired by their parity, and finding the next header
// after one beyond repair.
#include <algorithm>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/error.hpp"
#include "kvarc/reader.hpp"
#include "kvarc/recovery.hpp"

namespace kvarc {
namespace {

// Blocks that the entries' own parity is tried on before the recovery record rebuilds the
// rest; more lost blocks than this (damage all over) are left to the entries' parity alone,
// which reads them as it goes, since the record could not rebuild so many anyway.
constexpr std::size_t kMaxBlocksRepairedFirst = 16384;

}  // namespace

// An archive of the damage-resilient layout ends with a recovery record; one of the layout of
// 1.0.0 has none and is not searched for one, unless its first entry header is damaged (and
// may be of either layout).
bool ArchiveReader::recover(unsigned threads) {
  EntryHeaderBytes first{};
  const bool whole_first = file_.read_at(kFileHeaderBytes, first) == first.size();
  std::string path(whole_first ? std::min<std::size_t>(path_length(first), kMaxPathBytes) : 0,
                   '\0');
  file_.read_at(kFileHeaderBytes + kEntryHeaderBytes,
                {reinterpret_cast<std::uint8_t*>(path.data()), path.size()});
  std::string why;
  const std::optional<EntryHeader> header =
      whole_first ? decode_entry_header(first, path, why) : std::nullopt;
  const bool scan = !header || header->resilient;
  const std::optional<recovery::Layout> layout = recovery::locate(file_, size_, scan);
  if (!layout) return false;
  const std::uint64_t file_size = size_;
  size_ = layout->covered;
  readable_ = std::min(file_size, size_);
  const std::uint64_t record_end = layout->record_at() + layout->record_bytes();
  if (file_size > record_end) fail("data after the recovery record");
  const recovery::Checks checks = recovery::check(file_, file_size, *layout, threads);
  std::vector<std::uint8_t> lost = checks.lost;
  std::uint32_t damaged = 0;
  for (std::uint32_t i = 0; i < layout->data_blocks; ++i) damaged += lost[i];
  const auto parity_lost =
      std::uint32_t(std::count(lost.begin() + layout->data_blocks, lost.end(), 1));
  const auto checks_lost = std::count(checks.stored.begin(), checks.stored.end(), std::nullopt);
  if (file_size < record_end || parity_lost || checks_lost)
    recovery_notes_.push_back(path_ + ": damaged recovery record (" + std::to_string(parity_lost) +
                              " of its " + std::to_string(layout->parity_blocks()) +
                              " parity blocks lost" +
                              (file_size < record_end ? ", cut short" : "") + ")");
  if (damaged == 0) return true;
  // The product code's inner decoding first: what the headers' and entries' parity repairs in
  // the lost blocks is then known to be right, and only the rest are erasures for the record.
  std::map<std::uint64_t, std::vector<std::uint8_t>> repaired;
  if (damaged <= kMaxBlocksRepairedFirst) {
    for (std::uint32_t i = 0; i < layout->data_blocks; ++i)
      if (lost[i])
        rebuilt_[std::uint64_t(i) * recovery::kBlockBytes] =
            recovery::read_data_block(file_, file_size, *layout, i);
    readable_ = size_;
    repair_in_blocks();
    for (auto& [offset, bytes] : rebuilt_) {
      const auto index = std::size_t(offset / recovery::kBlockBytes);
      if (checks.stored[index] && crc32(bytes) == *checks.stored[index]) lost[index] = 0;
    }
    repaired = std::move(rebuilt_);
    rebuilt_.clear();
    readable_ = std::min(file_size, size_);
  }
  const recovery::BlockSource data = [&](std::uint32_t index) {
    const auto it = repaired.find(std::uint64_t(index) * recovery::kBlockBytes);
    return it != repaired.end() ? it->second
                                : recovery::read_data_block(file_, file_size, *layout, index);
  };
  recovery::Repair rebuilt =
      recovery::rebuild(file_, file_size, *layout, checks, lost, data, threads);
  // Only what the record rebuilt is kept: the entries' parity repairs the rest again as it
  // reads, and says so.
  for (auto& [index, bytes] : rebuilt.blocks)
    rebuilt_[std::uint64_t(index) * recovery::kBlockBytes] = std::move(bytes);
  // A cut-off archive reads on through the blocks rebuilt past its end.
  for (auto it = rebuilt_.find(readable_ / recovery::kBlockBytes * recovery::kBlockBytes);
       it != rebuilt_.end(); it = rebuilt_.find(readable_))
    readable_ = std::min(it->first + recovery::kBlockBytes, size_);
  if (rebuilt.rebuilt == 0) return true;
  const char* blocks = rebuilt.rebuilt == 1 ? " damaged block of " : " damaged blocks of ";
  recovery_notes_.push_back(path_ + ": rebuilt " + std::to_string(rebuilt.rebuilt) + blocks +
                            std::to_string(recovery::kBlockBytes) +
                            " bytes from the recovery record");
  return true;
}

// Walks the entries over the lost blocks held in rebuilt_, repairing in them what the headers'
// and blobs' parity can, group by group; then forgets the walk.
void ArchiveReader::repair_in_blocks() {
  const auto in_lost = [&](std::uint64_t from, std::uint64_t length) {
    for (auto it = rebuilt_.lower_bound(from / recovery::kBlockBytes * recovery::kBlockBytes);
         it != rebuilt_.end() && it->first < from + length; ++it)
      if (it->first + recovery::kBlockBytes > from) return true;
    return false;
  };
  position_ = kFileHeaderBytes;
  try {
    while (const std::optional<EntryRecord> r = next()) {
      const EntryHeader& h = r->header;
      if (!h.parity_level) continue;
      const std::uint64_t parity_offset = r->data_offset + h.blob;
      for (std::uint64_t at = 0; at < h.blob; at += bch::kGroupBytes) {
        const std::size_t length =
            std::size_t(std::min<std::uint64_t>(bch::kGroupBytes, h.blob - at));
        const std::uint64_t parity_at = parity_offset + bch::parity_size(h.parity_level, at);
        const std::size_t parity_length = bch::parity_size(h.parity_level, length);
        if (!in_lost(r->data_offset + at, length) && !in_lost(parity_at, parity_length)) continue;
        std::vector<std::uint8_t> piece(length), parity(parity_length);
        read_exactly(r->data_offset + at, piece);
        read_exactly(parity_at, parity);
        if (bch::repair(h.parity_level, piece, parity).bits_repaired == 0) continue;
        patch(r->data_offset + at, piece);
        patch(parity_at, parity);
      }
    }
  } catch (const Error&) {
    // Damage the walk cannot pass: the record rebuilds what it can, the real walk reports.
  }
  position_ = 0;
  entries_ = 0;
  lost_ = 0;
  headers_repaired_ = 0;
  losses_.clear();
  end_record_note_.clear();
}

void ArchiveReader::patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  for (auto it = rebuilt_.lower_bound(offset / recovery::kBlockBytes * recovery::kBlockBytes);
       it != rebuilt_.end() && it->first < offset + bytes.size(); ++it) {
    const std::uint64_t from = std::max(it->first, offset);
    const std::uint64_t to = std::min(it->first + it->second.size(), offset + bytes.size());
    if (from < to)
      std::copy(bytes.begin() + std::ptrdiff_t(from - offset),
                bytes.begin() + std::ptrdiff_t(to - offset),
                it->second.begin() + std::ptrdiff_t(from - it->first));
  }
}

// A header of the resilient layout whose check fails is decoded with its parity, which sits
// right after the path: where that is depends on the path length, which may be the damaged
// field, so the lengths within two flipped bits of the one read are tried too; the level is
// the archive's, or each level when no entry has told it yet.
std::optional<EntryHeader> ArchiveReader::repaired_header(std::uint64_t offset, std::string& path,
                                                          std::uint64_t& bits) {
  EntryHeaderBytes read{};
  read_exactly(offset, read);
  const std::uint16_t stated = path_length(read);
  std::vector<std::uint16_t> lengths = {stated};
  for (int i = 0; i < 16; ++i) {
    lengths.push_back(std::uint16_t(stated ^ (1u << i)));
    for (int j = i + 1; j < 16; ++j)
      lengths.push_back(std::uint16_t(stated ^ (1u << i) ^ (1u << j)));
  }
  std::vector<int> levels;
  if (header_parity_level_) levels.push_back(header_parity_level_);
  for (int l = 1; l <= bch::kMaxLevel; ++l)
    if (l != header_parity_level_) levels.push_back(l);
  for (const std::uint16_t length : lengths) {
    if (length == 0 || length > kMaxPathBytes) continue;
    for (const int level : levels) {
      const std::uint64_t parity_bytes = bch::parity_size(level, kEntryHeaderBytes + length);
      if (!readable(offset, kEntryHeaderBytes + length + parity_bytes)) continue;
      std::vector<std::uint8_t> image(kEntryHeaderBytes + length), parity(parity_bytes);
      read_exactly(offset, image);
      read_exactly(offset + image.size(), parity);
      const bch::RepairResult result = bch::repair(level, image, parity);
      if (result.blocks_beyond_repair) continue;
      std::string candidate(image.begin() + kEntryHeaderBytes, image.end());
      std::string why;
      const std::span<const std::uint8_t, kEntryHeaderBytes> bytes(image.data(), kEntryHeaderBytes);
      const auto header = decode_entry_header(bytes, candidate, why);
      if (!header || !header->resilient || header->header_parity_level != level) continue;
      patch(offset, image);
      patch(offset + image.size(), parity);
      bits = result.bits_repaired;
      path = std::move(candidate);
      ++headers_repaired_;
      return header;
    }
  }
  return std::nullopt;
}

// The first offset from `from` on where an entry header's check holds, or where the end
// record closes the archive.
std::optional<std::uint64_t> ArchiveReader::next_header(std::uint64_t from) {
  constexpr std::size_t kWindow = 1 << 20;
  std::vector<std::uint8_t> window;
  for (std::uint64_t start = from; start + kEntryHeaderBytes <= size_; start += kWindow) {
    const std::uint64_t end = std::min<std::uint64_t>(
        std::min(size_, readable_), start + kWindow + kEntryHeaderBytes + kMaxPathBytes);
    if (end < start + kEntryHeaderBytes) return std::nullopt;
    window.resize(std::size_t(end - start));
    read_exactly(start, window);
    for (std::size_t i = 0; i < kWindow && i + kEntryHeaderBytes <= window.size(); ++i) {
      const std::uint8_t* b = &window[i];
      const std::uint64_t offset = start + i;
      const std::span<const std::uint8_t, kEntryHeaderBytes> bytes(b, kEntryHeaderBytes);
      const std::uint16_t length = path_length(bytes);
      if (length == 0) {
        if (offset + kEntryHeaderBytes == size_ && decode_end_record(bytes)) return offset;
        continue;
      }
      // What no header can hold, before any check is computed.
      if (length > kMaxPathBytes || b[2] > 9 || b[3] > 1 || b[5] > bch::kMaxLevel || (b[4] & ~6u))
        continue;
      if (i + kEntryHeaderBytes + length > window.size()) continue;
      const std::string path(reinterpret_cast<const char*>(b) + kEntryHeaderBytes, length);
      std::string why;
      const std::optional<EntryHeader> header = decode_entry_header(bytes, path, why);
      if (header &&
          size_ - offset - kEntryHeaderBytes - length >= kEntryHeaderBytes + header->stored)
        return offset;
    }
  }
  return std::nullopt;
}

}  // namespace kvarc
