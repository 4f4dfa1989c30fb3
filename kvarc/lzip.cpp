#include "kvarc/lzip.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include <lzlib.h>

#include "kvarc/crc32.hpp"
#include "kvarc/error.hpp"
#include "kvarc/format.hpp"

namespace kvarc {
namespace {

// The dictionary size and match length limit of each lzip level, 0 to 9. Level 0's pair is the
// one that makes lzlib choose its fast encoder.
constexpr std::array<LevelParameters, 10> kLevels = {{
    {65535, 16},
    {1 << 20, 5},
    {3 << 19, 6},
    {1 << 21, 8},
    {3 << 20, 12},
    {1 << 22, 20},
    {1 << 23, 36},
    {1 << 24, 68},
    {3 << 23, 132},
    {1 << 25, 273},
}};

constexpr std::size_t kLzipHeaderBytes = 6;
constexpr std::size_t kLzipTrailerBytes = 20;
constexpr std::array<std::uint8_t, 4> kLzipMagic = {'L', 'Z', 'I', 'P'};
constexpr std::array<std::uint8_t, 4> kStoredMagic = {'K', 'V', 'S', 'T'};
constexpr int kStepBytes = 1 << 16;

struct EncoderClose {
  void operator()(LZ_Encoder* e) const { LZ_compress_close(e); }
};
struct DecoderClose {
  void operator()(LZ_Decoder* d) const { LZ_decompress_close(d); }
};

std::uint64_t little_endian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// Moves what the encoder has ready into `out`, through a buffer of its own: growing `out` by
// whole steps would leave every small member holding a step's capacity until it is written.
void drain_encoder(LZ_Encoder* encoder, std::vector<std::uint8_t>& out) {
  std::array<std::uint8_t, kStepBytes> step;
  for (;;) {
    const int got = LZ_compress_read(encoder, step.data(), kStepBytes);
    if (got < 0)
      throw Error("compression failed: " + std::string(LZ_strerror(LZ_compress_errno(encoder))));
    if (got == 0) return;
    out.insert(out.end(), step.begin(), step.begin() + got);
  }
}

bool is_stored(std::span<const std::uint8_t> member) {
  return member.size() >= kStoredMagic.size() &&
         std::equal(kStoredMagic.begin(), kStoredMagic.end(), member.begin());
}

// A stored member's content, after its trailer has been checked like lzip's.
std::optional<std::uint32_t> unstore(std::span<const std::uint8_t> member, std::uint64_t expected,
                                     std::vector<std::uint8_t>* content, std::string& error) {
  if (member.size() < kStoredOverheadBytes) {
    error = "stored member cut short";
    return std::nullopt;
  }
  const std::span<const std::uint8_t> data =
      member.subspan(kStoredMagic.size(), member.size() - kStoredOverheadBytes);
  const std::span<const std::uint8_t> trailer =
      member.last(kStoredOverheadBytes - kStoredMagic.size());
  const std::uint32_t crc = crc32(data);
  if (little_endian(trailer.first(4)) != crc ||
      little_endian(trailer.subspan(4, 8)) != data.size() ||
      little_endian(trailer.subspan(12, 8)) != member.size()) {
    error = "stored member: trailer does not match its data";
    return std::nullopt;
  }
  if (data.size() != expected) {
    error = data.size() > expected ? "member holds more than its entry"
                                   : "member holds less than its entry";
    return std::nullopt;
  }
  if (content) content->insert(content->end(), data.begin(), data.end());
  return crc;
}

}  // namespace

LevelParameters level_parameters(int level) { return kLevels.at(std::size_t(level)); }

std::vector<std::vector<std::uint8_t>> compress_parts(
    int level, std::span<const std::span<const std::uint8_t>> parts) {
  std::uint64_t total = 0;
  for (const auto& part : parts) total += part.size();
  LevelParameters p = level_parameters(level);
  // Like lzip, no dictionary larger than the data: it only costs memory. Level 0 keeps its
  // pair, or lzlib would not pick the fast encoder.
  if (level > 0)
    p.dictionary_bytes = int(std::clamp<std::uint64_t>(total, LZ_min_dictionary_size(),
                                                       std::uint64_t(p.dictionary_bytes)));
  std::unique_ptr<LZ_Encoder, EncoderClose> encoder(
      LZ_compress_open(p.dictionary_bytes, p.match_length, INT64_MAX));
  if (!encoder || LZ_compress_errno(encoder.get()) != LZ_ok)
    throw Error("out of memory for compression");
  std::vector<std::vector<std::uint8_t>> out(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::span<const std::uint8_t> data = parts[i];
    std::vector<std::uint8_t>& bytes = out[i];
    bytes.reserve(data.size() / 2 + 64);
    std::size_t done = 0;
    while (done < data.size()) {
      const int room = LZ_compress_write_size(encoder.get());
      const int chunk =
          int(std::min<std::size_t>(std::size_t(std::max(room, 0)), data.size() - done));
      const int took = chunk > 0 ? LZ_compress_write(encoder.get(), data.data() + done, chunk) : 0;
      if (took < 0)
        throw Error("compression failed: " +
                    std::string(LZ_strerror(LZ_compress_errno(encoder.get()))));
      done += std::size_t(took);
      drain_encoder(encoder.get(), bytes);
    }
    if (i + 1 < parts.size()) {
      // Everything written so far comes out now, the dictionary stays: the next part starts
      // exactly here and still finds its matches in this one.
      if (LZ_compress_sync_flush(encoder.get()) < 0) throw Error("compression failed");
      drain_encoder(encoder.get(), bytes);
    } else {
      if (LZ_compress_finish(encoder.get()) < 0) throw Error("compression failed");
      while (!LZ_compress_finished(encoder.get())) {
        const std::size_t before = bytes.size();
        drain_encoder(encoder.get(), bytes);
        if (bytes.size() == before && !LZ_compress_finished(encoder.get()))
          throw Error("compression stalled");
      }
    }
    bytes.shrink_to_fit();
  }
  return out;
}

std::vector<std::uint8_t> compress_member(int level, std::span<const std::uint8_t> data) {
  const std::span<const std::uint8_t> parts[] = {data};
  return std::move(compress_parts(level, parts)[0]);
}

std::vector<std::uint8_t> store_member(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(kStoredOverheadBytes + data.size());
  std::copy(kStoredMagic.begin(), kStoredMagic.end(), out.begin());
  std::copy(data.begin(), data.end(), out.begin() + std::ptrdiff_t(kStoredMagic.size()));
  std::size_t at = kStoredMagic.size() + data.size();
  const auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at++] = std::uint8_t(value >> (8 * i));
  };
  put(crc32(data), 4);
  put(data.size(), 8);
  put(out.size(), 8);
  return out;
}

bool looks_incompressible(std::span<const std::uint8_t> data) {
  // Below a few KiB the byte counts say little, and such data costs little either way.
  if (data.size() < 4096) return false;
  std::array<std::uint64_t, 256> counts{};
  for (std::uint8_t b : data) ++counts[b];
  double bits = 0;
  const double n = double(data.size());
  for (std::uint64_t c : counts)
    if (c) bits -= double(c) * std::log2(double(c) / n);
  // Compressed data spends 7.99 bits per byte and more; what lzip can still shrink by a percent
  // spends less, and the few files between are stored at a cost of at most that percent.
  return bits / n > 7.9;
}

std::optional<std::uint32_t> decompress_member(std::span<const std::uint8_t> member,
                                               std::uint64_t expected,
                                               std::vector<std::uint8_t>* content,
                                               std::string& error) {
  if (is_stored(member)) return unstore(member, expected, content, error);
  std::unique_ptr<LZ_Decoder, DecoderClose> decoder(LZ_decompress_open());
  if (!decoder || LZ_decompress_errno(decoder.get()) != LZ_ok) {
    error = "out of memory for decompression";
    return std::nullopt;
  }
  // One allocation for the whole member; members never exceed kMaxMemberBytes, whatever
  // `expected` says.
  if (content)
    content->reserve(content->size() + std::min<std::uint64_t>(expected, kMaxMemberBytes));
  std::array<std::uint8_t, kStepBytes> step;
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  std::size_t fed = 0;
  bool all_fed = false;
  for (;;) {
    if (!all_fed) {
      const int room = LZ_decompress_write_size(decoder.get());
      const int chunk =
          int(std::min<std::size_t>(std::size_t(std::max(room, 0)), member.size() - fed));
      if (chunk > 0 && LZ_decompress_write(decoder.get(), member.data() + fed, chunk) != chunk)
        break;
      fed += std::size_t(std::max(chunk, 0));
      if (fed == member.size()) {
        LZ_decompress_finish(decoder.get());
        all_fed = true;
      }
    }
    // Never more room than the bytes still expected plus one: an overlong member is caught
    // one byte past its entry's size instead of being decompressed to its end.
    const int room = int(std::min<std::uint64_t>(step.size(), expected - produced + 1));
    const int got = LZ_decompress_read(decoder.get(), step.data(), room);
    if (got < 0) break;
    produced += std::uint64_t(got);
    if (produced > expected) {
      error = "member holds more than its entry";
      return std::nullopt;
    }
    const std::span<const std::uint8_t> out(step.data(), std::size_t(got));
    crc = crc32(out, crc);
    if (content) content->insert(content->end(), out.begin(), out.end());
    if (LZ_decompress_finished(decoder.get())) {
      if (produced != expected) {
        error = "member holds less than its entry";
        return std::nullopt;
      }
      if (LZ_decompress_total_in_size(decoder.get()) != member.size()) {
        error = "bytes after the lzip member";
        return std::nullopt;
      }
      return crc;
    }
    // All input given and nothing more comes out: the member ends early.
    if (all_fed && got == 0) {
      error = "lzip member cut short";
      return std::nullopt;
    }
  }
  error = std::string("lzip data: ") + LZ_strerror(LZ_decompress_errno(decoder.get()));
  return std::nullopt;
}

std::vector<std::optional<std::uint32_t>> decompress_parts(
    std::span<const std::span<const std::uint8_t>> parts, std::span<const std::uint64_t> expected,
    bool complete, std::vector<std::vector<std::uint8_t>>* contents) {
  std::vector<std::optional<std::uint32_t>> results(expected.size());
  std::unique_ptr<LZ_Decoder, DecoderClose> decoder(LZ_decompress_open());
  if (!decoder || LZ_decompress_errno(decoder.get()) != LZ_ok) return results;
  std::uint64_t left = 0;
  for (std::uint64_t e : expected) left += e;
  std::size_t part = 0;  // whose content comes out now
  std::uint64_t in_part = 0;
  std::uint32_t crc = 0;
  std::array<std::uint8_t, kStepBytes> step;
  // Reads what the decoder has ready and deals it out to the parts in turn; false on bad data
  // or more content than the parts expect.
  const auto take_output = [&]() -> int {
    // Never more room than the bytes still expected plus one, as for one member.
    const int room = int(std::min<std::uint64_t>(step.size(), left + 1));
    const int got = LZ_decompress_read(decoder.get(), step.data(), room);
    if (got <= 0) return got;
    if (std::uint64_t(got) > left) return -1;
    left -= std::uint64_t(got);
    for (std::size_t at = 0; at < std::size_t(got);) {
      const std::size_t n =
          std::size_t(std::min<std::uint64_t>(expected[part] - in_part, std::uint64_t(got) - at));
      const std::span<const std::uint8_t> out(step.data() + at, n);
      crc = crc32(out, crc);
      if (contents) (*contents)[part].insert((*contents)[part].end(), out.begin(), out.end());
      at += n;
      in_part += n;
      if (in_part == expected[part]) {
        results[part++] = crc;
        crc = 0;
        in_part = 0;
      }
    }
    return got;
  };
  std::uint64_t fed_total = 0;
  for (const std::span<const std::uint8_t> bytes : parts) {
    for (std::size_t fed = 0; fed < bytes.size();) {
      const int room = LZ_decompress_write_size(decoder.get());
      const int chunk =
          int(std::min<std::size_t>(std::size_t(std::max(room, 0)), bytes.size() - fed));
      if (chunk > 0 && LZ_decompress_write(decoder.get(), bytes.data() + fed, chunk) != chunk)
        return results;
      fed += std::size_t(std::max(chunk, 0));
      for (int got; (got = take_output()) != 0;)
        if (got < 0) return results;
    }
    fed_total += bytes.size();
  }
  // The parts given end the decoder's input: a run cut short by damage yields everything up to
  // its cut, and then ends in an error that says nothing about the parts before it.
  LZ_decompress_finish(decoder.get());
  for (int got; !LZ_decompress_finished(decoder.get());) {
    got = take_output();
    if (got < 0 || (got == 0 && !LZ_decompress_finished(decoder.get()))) break;
  }
  // A whole run must end exactly with its member: the trailer checked, no bytes left over.
  const bool ended =
      LZ_decompress_finished(decoder.get()) && LZ_decompress_errno(decoder.get()) == LZ_ok &&
      LZ_decompress_total_in_size(decoder.get()) == fed_total && part == expected.size();
  if (complete && !ended && !results.empty()) results.back().reset();
  return results;
}

std::optional<std::vector<std::uint64_t>> member_sizes(const BlobReader& read, std::uint64_t blob,
                                                       std::uint64_t count, bool stored_allowed) {
  constexpr std::uint64_t kSmallest =
      std::min<std::uint64_t>(kLzipHeaderBytes + kLzipTrailerBytes, kStoredOverheadBytes + 1);
  if (count > blob / kSmallest) return std::nullopt;
  std::vector<std::uint64_t> sizes(count);
  std::uint64_t end = blob;
  for (std::uint64_t i = count; i-- > 0;) {
    std::array<std::uint8_t, 8> field{};
    if (end < kSmallest || !read(end - field.size(), field)) return std::nullopt;
    const std::uint64_t size = little_endian(field);
    if (size < kSmallest || size > end) return std::nullopt;
    std::array<std::uint8_t, 4> magic{};
    if (!read(end - size, magic) ||
        (magic != kLzipMagic && !(stored_allowed && magic == kStoredMagic)))
      return std::nullopt;
    sizes[i] = size;
    end -= size;
  }
  if (end != 0) return std::nullopt;
  return sizes;
}

std::uint32_t choose_member_bytes(int level, std::uint64_t total_input, unsigned cores) {
  constexpr std::uint64_t kGrain = 64 << 10;
  constexpr std::uint64_t kSmallestMember = 1 << 20;
  // Above four dictionaries a member compresses hardly better, and below one MiB the ratio
  // suffers for little gain in parallelism.
  const std::uint64_t largest = std::clamp<std::uint64_t>(
      4 * std::uint64_t(level_parameters(level).dictionary_bytes), 4 << 20, kMaxMemberBytes);
  cores = std::max(cores, 1u);
  // Equal members in whole rounds of `lanes`: every lane gets the same work in every round,
  // and no last round runs with most cores idle.
  const auto balanced = [&](std::uint64_t lanes) {
    std::uint64_t rounds = 1;
    while ((total_input + rounds * lanes - 1) / (rounds * lanes) > largest) ++rounds;
    return (total_input + rounds * lanes - 1) / (rounds * lanes);
  };
  // Below two dictionaries (plzip's member size) the ratio suffers, so a fifth of the cores
  // are left out to make members larger. Measured on 64 MiB of binaries at -6 on 15 cores,
  // against plzip's 16 MiB members: 12 members of 5.4 MiB make 1.083 x its size for 31.8 s
  // of CPU, 10 of 6.4 MiB 1.064 x for 36.6 s. One round of 10 cannot finish before 1.42 x
  // the ideal wall time, one of 12 can at 1.11 x, so fewer cores do not pay for the bytes.
  std::uint64_t member = balanced(cores);
  if (member < 2 * std::uint64_t(level_parameters(level).dictionary_bytes))
    member = balanced(cores - cores / 5);
  member = (member + kGrain - 1) / kGrain * kGrain;
  return std::uint32_t(std::clamp(member, kSmallestMember, largest));
}

}  // namespace kvarc
