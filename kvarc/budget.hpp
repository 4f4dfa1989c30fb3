// kvarc/budget.hpp: what each piece of work counts against the pool's one budget.
//
// Memory follows the work, not the tree: a piece counts every buffer it holds until its commit
// has run (input, output, parity, repaired bytes) and its bookkeeping (the closures, futures
// and shared records around it), so that a million tiny files are held back like one large
// file, and peak memory does not grow with the number of files.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kvarc/lzip.hpp"

namespace kvarc {

// The closures, futures, shared records and allocator headers of one piece, generously: what
// they really take is under a kilobyte, and counting more only holds fewer tiny pieces.
constexpr std::uint64_t kPieceBookkeepingBytes = 2048;

// What one small file adds to its run's piece beyond its content: its header, path and vectors
// (about 300 bytes), generously.
constexpr std::uint64_t kSmallFileBytes = 512;

// What lzlib's encoder takes for `input` bytes at `level`: measured at -6, 10 times the
// dictionary, which is never larger than the input (1 MiB: 10 MiB, 8 MiB: 80 MiB).
inline std::uint64_t encoder_bytes(int level, std::uint64_t input) {
  const std::uint64_t dictionary = std::uint64_t(level_parameters(level).dictionary_bytes);
  return 10 * std::clamp<std::uint64_t>(input, 4096, dictionary);
}

// Compression holds its input, its encoder, then its output, which for data that does not
// shrink is the input and lzip's few bytes per 64 KiB.
inline std::uint64_t compression_bytes(int level, std::uint64_t input) {
  return input + encoder_bytes(level, input) + input / 64 + kPieceBookkeepingBytes;
}

// Create's budget: what plzip holds for the same input, level and cores, which compresses
// members of two dictionaries, one per core at most, each with its encoder and its input.
// More pieces in flight than that would be faster on a small tree only by taking more memory
// than the peer. The pieces' output is left out: a run of small files is half a member and
// needs a whole encoder, so more of them fit than members, and the buffers around them (the
// files read ahead, the output waiting for its turn) then took kvarc past plzip (64 MiB in
// 1,000 files at -6: 544 MiB counting input and output, 348 MiB counting input, plzip 430).
inline std::uint64_t create_budget(int level, std::uint64_t total_input, unsigned workers) {
  const std::uint64_t member = 2 * std::uint64_t(level_parameters(level).dictionary_bytes);
  const std::uint64_t members =
      std::clamp<std::uint64_t>((total_input + member - 1) / member, 1, workers);
  return std::max<std::uint64_t>(members * (encoder_bytes(level, member) + member), 64u << 20);
}

// Parity work holds its piece of blob and the parity it makes or checks.
constexpr std::uint64_t parity_bytes(std::uint64_t piece, std::uint64_t parity) {
  return piece + parity + kPieceBookkeepingBytes;
}

// Checking or extracting holds the stored bytes, then the content when it is written out.
constexpr std::uint64_t reading_bytes(std::uint64_t stored, std::uint64_t content) {
  return stored + content + kPieceBookkeepingBytes;
}

// Extracted content handed to the writers and not yet written (write_queue.hpp): beside the
// pool's budget, since a piece's bytes leave it when its commit hands the content on.
constexpr std::uint64_t kWritingBytes = 32u << 20;

}  // namespace kvarc
