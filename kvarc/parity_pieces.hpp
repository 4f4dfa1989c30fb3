// kvarc/parity_pieces.hpp: how a blob is cut for parity work on several threads.
#pragma once

#include <cstddef>

#include "kvarc/bch.hpp"

namespace kvarc {

// A whole number of the codec's groups, so each piece's parity is a slice of the blob's; one
// MiB keeps a job long enough to be worth handing out.
constexpr std::size_t kParityPieceBytes = 32 * bch::kGroupBytes;
static_assert(kParityPieceBytes % bch::kGroupBytes == 0);

}  // namespace kvarc
