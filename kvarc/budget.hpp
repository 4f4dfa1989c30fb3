// kvarc/budget.hpp: what each piece of work counts against the pool's one budget.
//
// Memory follows the work, not the tree: a piece counts every buffer it holds until its commit
// has run (input, output, parity, repaired bytes) and its bookkeeping (the closures, futures
// and shared records around it), so that a million tiny files are held back like one large
// file, and peak memory does not grow with the number of files.
#pragma once

#include <cstdint>

namespace kvarc {

// The closures, futures, shared records and allocator headers of one piece, generously: what
// they really take is under a kilobyte, and counting more only holds fewer tiny pieces.
constexpr std::uint64_t kPieceBookkeepingBytes = 2048;

// What one small file adds to its run's piece beyond its content: its header, path and vectors
// (about 300 bytes), generously.
constexpr std::uint64_t kSmallFileBytes = 512;

// Compression holds its input, then its output, which for data that does not shrink is the
// input and lzip's few bytes per 64 KiB.
constexpr std::uint64_t compression_bytes(std::uint64_t input) {
  return input + input / 64 + kPieceBookkeepingBytes;
}

// Parity work holds its piece of blob and the parity it makes or checks.
constexpr std::uint64_t parity_bytes(std::uint64_t piece, std::uint64_t parity) {
  return piece + parity + kPieceBookkeepingBytes;
}

// Checking or extracting holds the stored bytes, then the content when it is written out.
constexpr std::uint64_t reading_bytes(std::uint64_t stored, std::uint64_t content) {
  return stored + content + kPieceBookkeepingBytes;
}

} // namespace kvarc
