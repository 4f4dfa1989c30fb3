// kvarc/salvage.hpp: what is intact of an entry whose content is damaged beyond repair.
//
// The blob's members (lzip members, or stored ones where the entry says so) are found from both
// ends: forwards from the first, each member ending where the next member's header begins, and
// backwards from the last through each trailer's member size, as far as each walk finds members
// that decompress to exactly their share. The members neither walk reaches are the lost ones.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "kvarc/format.hpp"
#include "kvarc/lzip.hpp"

namespace kvarc {

struct Salvaged {
  std::uint64_t intact_members = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lost;  // content byte ranges [from, to)
};

// Decompresses every intact member of the entry's blob, read through `read`, and hands its
// content to `write` at its offset in the entry's content.
using ContentWriter =
    std::function<void(std::uint64_t offset, std::span<const std::uint8_t> content)>;
Salvaged salvage_members(const EntryHeader& header, const BlobReader& read,
                         const ContentWriter& write);

}  // namespace kvarc
