// kvarc/lzip.hpp: lzip members through lzlib, one member per call, and where members begin.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvarc {

// What a compression level means: lzip's dictionary size and match length limit.
struct LevelParameters {
  int dictionary_bytes;
  int match_length;
};

LevelParameters level_parameters(int level);

// One lzip member holding all of `data`. Throws Error when lzlib fails (out of memory).
std::vector<std::uint8_t> compress_member(int level, std::span<const std::uint8_t> data);

// One lzip member holding the parts one after the other, cut into the bytes that belong to each
// part: the first begins with the member's header, the last ends with its trailer, and each
// part's bytes end with a sync flush, so that everything before the cut decodes from them.
std::vector<std::vector<std::uint8_t>> compress_parts(
    int level, std::span<const std::span<const std::uint8_t>> parts);

// Bytes a stored member adds to its data: "KVST" before it, and after it a trailer like
// lzip's (CRC-32 of the data, data size, member size).
constexpr std::size_t kStoredOverheadBytes = 24;

// A stored member: the data as it is, in the frame that lets a reader find members from the
// end of a blob whatever their kind.
std::vector<std::uint8_t> store_member(std::span<const std::uint8_t> data);

// True when compressing `data` would not pay: its bytes are as evenly spread as compressed
// data's. Reads the data once, far faster than any compression of it.
bool looks_incompressible(std::span<const std::uint8_t> data);

// Decompresses one member of either kind, which must hold exactly `expected` bytes, appending them
// to `content` when it is given (for a test they are only checked). Stops as soon as more would
// come, so a member cannot make it produce beyond that. The CRC-32 of the member's content, or
// nothing, with `error` set, for anything else: bad data, a short member, a size that differs,
// bytes left over.
std::optional<std::uint32_t> decompress_member(std::span<const std::uint8_t> member,
                                               std::uint64_t expected,
                                               std::vector<std::uint8_t>* content,
                                               std::string& error);

// Decodes the consecutive parts of one lzip member made by compress_parts, part i holding
// exactly expected[i] content bytes; appends each part's content to (*contents)[i] when given.
// The CRC-32 of each part that came out whole, in order. `parts` may stop short of
// `expected` (the rest was lost): every part before the cut is still decoded. With
// `complete`, the parts must also end the member exactly, or the last counts as lost.
std::vector<std::optional<std::uint32_t>> decompress_parts(
    std::span<const std::span<const std::uint8_t>> parts, std::span<const std::uint64_t> expected,
    bool complete, std::vector<std::vector<std::uint8_t>>* contents);

// Reads `buffer.size()` bytes of a blob at `offset`; false when it cannot.
using BlobReader = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> buffer)>;

// The compressed sizes of a blob's `count` members, first to last, found from each member's
// trailer backwards from the end, or nothing when the trailers do not divide the blob into
// exactly `count` plausible members. Stored members count only when `stored_allowed`.
std::optional<std::vector<std::uint64_t>> member_sizes(const BlobReader& read, std::uint64_t blob,
                                                       std::uint64_t count, bool stored_allowed);

// Original bytes per member for an archive of `total_input` bytes compressed at `level` on
// `cores` cores.
std::uint32_t choose_member_bytes(int level, std::uint64_t total_input, unsigned cores);

}  // namespace kvarc
