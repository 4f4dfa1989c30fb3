#include "kvarc/salvage.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace kvarc {
namespace {

constexpr std::array<std::uint8_t, 5> kMemberStart = {'L', 'Z', 'I', 'P', 1};  // magic, version 1
constexpr std::array<std::uint8_t, 4> kStoredStart = {'K', 'V', 'S', 'T'};     // a stored member
constexpr std::uint64_t kTrailerBytes = 20;
constexpr std::size_t kScanBytes = 1 << 20;

std::uint64_t member_count(const EntryHeader& h) {
  return h.original == 0 ? 0 : (h.original - 1) / h.member_bytes + 1;
}

std::uint64_t member_length(const EntryHeader& h, std::uint64_t index) {
  return std::min<std::uint64_t>(h.member_bytes, h.original - index * h.member_bytes);
}

// Offsets in the blob where a member header could begin, in order.
std::vector<std::uint64_t> member_starts(const BlobReader& read, std::uint64_t blob,
                                         bool stored_members) {
  std::vector<std::uint64_t> starts;
  std::vector<std::uint8_t> window;
  for (std::uint64_t at = 0; at < blob; at += kScanBytes) {
    window.resize(
        std::size_t(std::min<std::uint64_t>(blob - at, kScanBytes + kMemberStart.size() - 1)));
    // A blob cut off by truncation: scan what can be read of it.
    while (window.size() >= kMemberStart.size() && !read(at, window))
      window.resize(window.size() / 2);
    if (window.size() < kMemberStart.size()) break;
    for (std::size_t i = 0; i + kMemberStart.size() <= window.size() && i < kScanBytes; ++i)
      if (std::equal(kMemberStart.begin(), kMemberStart.end(),
                     window.begin() + std::ptrdiff_t(i)) ||
          (stored_members && std::equal(kStoredStart.begin(), kStoredStart.end(),
                                        window.begin() + std::ptrdiff_t(i))))
        starts.push_back(at + i);
  }
  return starts;
}

// The content of the member at [from, to) when it is exactly member `index`'s share.
std::optional<std::vector<std::uint8_t>> member_at(const EntryHeader& h, const BlobReader& read,
                                                   std::uint64_t from, std::uint64_t to,
                                                   std::uint64_t index) {
  if (to <= from || to - from > 2 * std::uint64_t(kMaxMemberBytes) + (1 << 20)) return std::nullopt;
  std::vector<std::uint8_t> member(std::size_t(to - from));
  if (!read(from, member)) return std::nullopt;
  std::vector<std::uint8_t> content;
  std::string why;
  if (!decompress_member(member, member_length(h, index), &content, why)) return std::nullopt;
  return content;
}

}  // namespace

Salvaged salvage_members(const EntryHeader& h, const BlobReader& read, const ContentWriter& write) {
  Salvaged result;
  const std::uint64_t count = member_count(h);
  // More members than the blob can hold is a header that lies: nothing of it can be trusted.
  if (count > h.blob / (kMemberStart.size() + kTrailerBytes)) {
    result.lost.emplace_back(0, h.original);
    return result;
  }
  std::vector<bool> intact(count, false);
  // Forwards: member i ends where one of the next two member headers begins. A member that
  // does not decompress is taken to end at the next header; what comes after it counts only
  // when the walk then ends exactly at the blob's end with every member, since a destroyed or
  // a chance header would shift every index after it.
  const std::vector<std::uint64_t> starts = member_starts(read, h.blob, h.stored_members);
  struct Found {
    std::uint64_t index;
    std::vector<std::uint8_t> content;
  };
  std::vector<Found> after_loss;
  std::uint64_t first_lost = count, index = 0, at = 0;
  while (index < count && at < h.blob) {
    auto next = std::upper_bound(starts.begin(), starts.end(), at);
    std::optional<std::vector<std::uint8_t>> content;
    std::uint64_t end = next == starts.end() ? h.blob : *next;
    const bool header = std::binary_search(starts.begin(), starts.end(), at);
    for (int tries = 0; header && tries < 2 && !content; ++tries) {
      const std::uint64_t candidate = next == starts.end() ? h.blob : *next;
      content = member_at(h, read, at, candidate, index);
      if (content) end = candidate;
      if (next == starts.end()) break;
      ++next;
    }
    if (!content) {
      first_lost = std::min(first_lost, index);
    } else if (first_lost == count) {
      write(index * h.member_bytes, *content);
      intact[index] = true;
    } else {
      after_loss.push_back({index, std::move(*content)});
    }
    ++index;
    at = end;
  }
  const bool chain = index == count && at == h.blob;
  if (first_lost == count) first_lost = index;
  if (chain)
    for (Found& f : after_loss) {
      write(f.index * h.member_bytes, f.content);
      intact[f.index] = true;
    }
  // Backwards: each trailer's last 8 bytes are its member's size.
  std::uint64_t end = h.blob;
  for (std::uint64_t i = count; i-- > first_lost && !intact[i];) {
    std::array<std::uint8_t, 8> field{};
    if (end < kTrailerBytes || !read(end - field.size(), field)) break;
    std::uint64_t size = 0;
    for (std::size_t b = field.size(); b-- > 0;) size = size << 8 | field[b];
    if (size > end) break;
    std::optional<std::vector<std::uint8_t>> content = member_at(h, read, end - size, end, i);
    if (!content) break;
    write(i * h.member_bytes, *content);
    intact[i] = true;
    end -= size;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    if (intact[i]) {
      ++result.intact_members;
      continue;
    }
    const std::uint64_t from = i * h.member_bytes, to = from + member_length(h, i);
    if (!result.lost.empty() && result.lost.back().second == from)
      result.lost.back().second = to;
    else
      result.lost.emplace_back(from, to);
  }
  return result;
}

}  // namespace kvarc
