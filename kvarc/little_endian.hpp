// kvarc/little_endian.hpp: the N-byte little-endian fields that every record of the container
// is made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvarc {

template <std::size_t N>
void put(std::span<std::uint8_t> out, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < N; ++i) out[at + i] = std::uint8_t(value >> (8 * i));
}

template <std::size_t N>
std::uint64_t get(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < N; ++i) value |= std::uint64_t(in[at + i]) << (8 * i);
  return value;
}

}  // namespace kvarc
