#pragma once
#include <cstdint>

// Bit i of the result is set when byte i of the 64 at `p` is printable.
using PrintableMaskFn = std::uint64_t (*)(const std::uint8_t* p);

// The mask function for the active instruction set.
PrintableMaskFn printable_mask_fn();
