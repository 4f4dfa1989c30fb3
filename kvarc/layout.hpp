// kvarc/layout.hpp: where the fields of the container's fixed-size records sit. kvarc's encoder
// and decoder and byteowl's ratio report, which reads the first fields of each entry header on
// its own, both take them from here, so the two cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvarc {

// A little-endian field of a record: its first byte and its width.
struct HeaderField {
  std::size_t at;
  std::size_t bytes;
};

// The file header: the magic, the format version, zeros, and the CRC-32 of the bytes before it.
constexpr std::size_t kFileHeaderBytes = 16;
constexpr std::array<std::uint8_t, 4> kFileMagic = {'K', 'V', 'A', 'R'};
constexpr HeaderField kFileVersion{4, 1};
constexpr HeaderField kFileHeaderCrc{12, 4};  // bytes 5..11 are zero
constexpr std::uint8_t kFormatVersion = 5;

// An entry header, followed by the path and `stored` bytes. Bytes 0..29 are the fields that
// byteowl's ratio report reads; it reads every layout of the later bytes alike.
constexpr std::size_t kEntryHeaderBytes = 80;
constexpr HeaderField kEntryPathLength{0, 2};  // 0: the end record
constexpr HeaderField kEntryLevel{2, 1};
constexpr HeaderField kEntryType{3, 1};
constexpr HeaderField kEntryFlags{4, 1};
constexpr HeaderField kEntryParityLevel{5, 1};
constexpr HeaderField kEntryOriginal{6, 8};
constexpr HeaderField kEntryStored{14, 8};
constexpr HeaderField kEntryBlob{22, 8};
constexpr HeaderField kEntryMode{30, 4};
constexpr HeaderField kEntryMtimeSeconds{34, 8};
constexpr HeaderField kEntryMtimeNanoseconds{42, 4};
constexpr HeaderField kEntryContentCrc{46, 4};
constexpr HeaderField kEntryMemberBytes{50, 4};
constexpr HeaderField kEntryLayout{54, 1};
constexpr HeaderField kEntryRunContinues{55, 1};
constexpr HeaderField kEntryRunOffset{56, 8};
constexpr HeaderField kEntryHeaderParityLevel{64, 1};  // bytes 65..75 are zero
constexpr HeaderField kEntryHeaderCrc{76, 4};          // of bytes 0..75, then the path
// The end record has an entry header's size, a path length of 0 and the same check.
constexpr HeaderField kEndEntryCount{6, 8};

static_assert(kFileHeaderCrc.at + kFileHeaderCrc.bytes == kFileHeaderBytes);
static_assert(kEntryHeaderCrc.at + kEntryHeaderCrc.bytes == kEntryHeaderBytes);

// Bits of kEntryFlags.
constexpr std::uint8_t kFlagDirectory = 2;
constexpr std::uint8_t kFlagParity = 4;

}  // namespace kvarc
