// kvarc/recovery.hpp: the archive's recovery record, after the end record.
//
// The archive up to the end of its end record (the covered bytes) is cut into blocks of
// kBlockBytes; the record stores a CRC-32 of every block and Reed-Solomon parity blocks over
// GF(2^16) across them, so that any blocks whose check fails (a lost sector, a zeroed
// stretch, damage the BCH parity cannot repair) are rebuilt as erasures. The blocks are dealt
// out to `stripes` independent codes in turn (block i to stripe i mod stripes), each with
// `parity_per_stripe` parity blocks: a stretch of lost blocks spreads over all stripes, and
// the work of each stays proportional to the archive's size. docs/kvarc-parity.md has every
// byte; byteowl's ratio report stops at the end record and never reads it.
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
constexpr std::uint32_t kMaxParityPerStripe = 16;

struct Layout {
  int level = 0;                  // the archive's parity level, which sets the share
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

// The record's shape for `covered` bytes at parity level 1..7.
Layout plan(std::uint64_t covered, int level);

std::array<std::uint8_t, kHeaderBytes> encode_header(const Layout& layout);
std::optional<Layout> decode_header(std::span<const std::uint8_t, kHeaderBytes> bytes);

// Appends the record for the first `covered` bytes of `file`, which it reads back, on
// `threads` threads.
void write_record(fs::File& file, std::uint64_t covered, int level, unsigned threads);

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
