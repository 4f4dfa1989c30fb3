// kvarc/recovery.hpp: the archive's recovery record, after the end record.
//
// The archive up to the end of its end record (the covered bytes) is cut into blocks of
// kBlockBytes; the record stores a CRC-32 of every block and Reed-Solomon parity blocks over
// GF(2^16) across them, so that any blocks whose check fails (a lost sector, a zeroed
// stretch, damage the BCH parity cannot repair) are rebuilt as erasures. The record gets what
// the level's overhead cap leaves after the entries' own parity, but never fewer parity blocks
// than kLeastParityPerLevel per level. Its blocks are dealt out to
// `stripes` independent codes in turn (block i to stripe i mod stripes), each with
// `parity_per_stripe` parity blocks: one stripe rebuilds any of its parity blocks' number of
// lost blocks wherever they are, and more stripes only bound the work per byte of a large
// archive. docs/kvarc-parity.md has every byte; byteowl's ratio report stops at the end record
// and never reads it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kvarc/fs.hpp"

namespace kvarc::recovery {

constexpr std::size_t kBlockBytes = 4096;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kChunkEntries = 1024;  // block checks per table chunk
// The work of encoding is this many multiply-adds of a block per data block, at most.
constexpr std::uint32_t kMaxParityPerStripe = 64;

struct Layout {
  std::uint8_t version = 2;       // of the record; 1 had the parity blocks unaligned
  int level = 0;                  // the archive's parity level
  std::uint64_t covered = 0;      // bytes protected: file header to end record
  std::uint32_t data_blocks = 0;  // ceil(covered / kBlockBytes); the last padded with zeros
  std::uint32_t stripes = 0;
  std::uint32_t parity_per_stripe = 0;

  std::uint32_t parity_blocks() const { return stripes * parity_per_stripe; }
  // The record begins at a block boundary, so that no sector holds both covered bytes and the
  // checks that would find them lost; the zero bytes between are covered by nothing.
  std::uint64_t record_at() const;
  std::uint64_t table_bytes() const;   // the block checks, chunked
  std::uint64_t record_bytes() const;  // header, table, parity blocks, trailer
};

// The whole overhead that level 1..7 may cost, in parts per 100,000 of the archive without
// parity (kvarc -e 0).
std::uint64_t overhead_cap(int level);

// Parity blocks per level that every record holds, whatever the cap leaves (but never more
// than its data blocks): a record that cannot rebuild a few lost sectors is not worth its
// bytes. A small archive of many small files, whose own parity fills the cap, pays this above
// the cap; measured on an 8.5 MB tree at level 4, 4.2 % in all against a cap of 3.3 %.
constexpr std::uint32_t kLeastParityPerLevel = 4;

// `parity_blocks` for `covered` bytes, in as few stripes as kMaxParityPerStripe allows (and
// the field's codeword length; all stripes alike, so the total may round down).
Layout shape(std::uint64_t covered, int level, std::uint32_t parity_blocks);

// The record for `covered` bytes at parity level 1..7, of which `parity` are the entries' own
// (headers' and blobs'): as many parity blocks as the level's cap leaves room for after them,
// the padding and the block checks, and at least kLeastParityPerLevel per level.
Layout plan(std::uint64_t covered, std::uint64_t parity, int level);

std::array<std::uint8_t, kHeaderBytes> encode_header(const Layout& layout);
std::optional<Layout> decode_header(std::span<const std::uint8_t, kHeaderBytes> bytes);

// Appends the record for the first `covered` bytes of `file`, which it reads back (the entries'
// headers too, for the parity they hold), on `threads` threads.
void write_record(fs::File& file, std::uint64_t covered, int level, unsigned threads);
// The same in a given shape.
void write_record(fs::File& file, const Layout& layout, unsigned threads);

// The record of an archive of `size` bytes: from the trailer at its end or, when `scan` and
// that is gone (a cut-off tail), from the first header copy found in the file.
std::optional<Layout> locate(fs::File& file, std::uint64_t size, bool scan);

// What the block checks found: every block's check as stored (nothing when both copies of its
// chunk are damaged, and the block is then trusted) and whether the block is lost. Data blocks
// first, then parity blocks.
struct Checks {
  std::vector<std::optional<std::uint32_t>> stored;
  std::vector<std::uint8_t> lost;
};

Checks check(fs::File& file, std::uint64_t size, const Layout& layout, unsigned threads);

// A data block, kBlockBytes long, as the caller has it (repaired by other means, perhaps).
using BlockSource = std::function<std::vector<std::uint8_t>(std::uint32_t index)>;

// The archive's bytes of data block `index`, with zeros past the covered end or the file's.
std::vector<std::uint8_t> read_data_block(fs::File& file, std::uint64_t size, const Layout& layout,
                                          std::uint32_t index);

struct Repair {
  std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;  // rebuilt data blocks by index
  std::uint32_t rebuilt = 0;
};

// Rebuilds the data blocks in `lost` that their stripe's parity can; every other data block
// comes from `data`, the parity blocks from the file. A rebuilt block must match its check.
Repair rebuild(fs::File& file, std::uint64_t size, const Layout& layout, const Checks& checks,
               const std::vector<std::uint8_t>& lost, const BlockSource& data, unsigned threads);

}  // namespace kvarc::recovery
