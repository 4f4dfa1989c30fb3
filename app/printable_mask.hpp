#pragma once
#include <cstddef>
#include <cstdint>

// Fills masks[c] for each 64-byte chunk c at `p`: bit i set when byte i of the chunk is printable.
using PrintableMasksFn = void (*)(const std::uint8_t* p, std::size_t chunks, std::uint64_t* masks);

// The mask function for the active instruction set.
PrintableMasksFn printable_masks_fn();
