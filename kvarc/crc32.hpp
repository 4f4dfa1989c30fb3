// kvarc/crc32.hpp: CRC-32 (the reflected polynomial 0xEDB88320 of zlib and lzip).
#pragma once

#include <cstdint>
#include <span>

namespace kvarc {

// CRC-32 of data continuing from `crc`, which is the CRC of what came before (0 for nothing).
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// CRC-32 of A followed by B, from crc32(A), crc32(B) and B's length: lets members compressed on
// different threads give the CRC of the whole content without a second pass over it.
std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b);

}  // namespace kvarc
