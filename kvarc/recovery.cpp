#include "kvarc/recovery.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "kvarc/bch.hpp"
#include "kvarc/crc32.hpp"
#include "kvarc/error.hpp"
#include "kvarc/little_endian.hpp"
#include "kvarc/rs16.hpp"

namespace kvarc::recovery {
namespace {

static_assert(std::endian::native == std::endian::little,
              "symbols are read as little-endian words");

constexpr std::size_t kSymbols = kBlockBytes / 2;
constexpr std::array<std::uint8_t, 4> kMagic = {'K', 'V', 'R', 'R'};
constexpr std::uint8_t kRecordVersion = 1;

// Parity blocks per ten thousand data blocks, by parity level. With the block checks and the
// headers' parity, the whole overhead of levels 2 to 7 came to 1.30 to 1.34 times the BCH
// parity alone on a tree of 5,000 files of headers and documentation stored a member a file;
// runs of small files halve such an archive, so the headers' parity weighs more there (1.34 to
// 1.44 times).
constexpr std::array<std::uint32_t, 8> kShare = {0, 1, 7, 23, 39, 61, 80, 95};

using Block = std::vector<rs16::Element>;

// Runs fn(i) for i in [0, count) on up to `threads` threads; the first exception is rethrown.
template <typename F>
void parallel_for(std::size_t count, unsigned threads, F fn) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto run = [&] {
    for (std::size_t i; (i = next++) < count;) {
      try {
        fn(i);
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> pool;
  const std::size_t extra = std::min<std::size_t>(std::max(threads, 1u), count) - (count ? 1 : 0);
  for (std::size_t t = 0; t < extra; ++t) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Where things are: the record starts at the first block boundary after the covered bytes.
std::uint64_t table_a(const Layout& l) { return l.record_at() + kHeaderBytes; }
std::uint64_t parity_at(const Layout& l) { return table_a(l) + l.table_bytes(); }
std::uint64_t trailer_at(const Layout& l) {
  return parity_at(l) + std::uint64_t(l.parity_blocks()) * kBlockBytes;
}

// Data blocks of stripe t, in codeword order.
std::uint32_t stripe_length(const Layout& l, std::uint32_t t) {
  return l.data_blocks > t ? (l.data_blocks - t - 1) / l.stripes + 1 : 0;
}

std::vector<std::uint8_t> read_parity_block(fs::File& file, std::uint64_t size, const Layout& l,
                                            std::uint32_t index) {
  std::vector<std::uint8_t> bytes(kBlockBytes, 0);
  const std::uint64_t at = parity_at(l) + std::uint64_t(index) * kBlockBytes;
  const std::uint64_t end = std::min(at + kBlockBytes, size);
  if (end > at) file.read_at(at, std::span(bytes).first(std::size_t(end - at)));
  return bytes;
}

Block symbols(std::span<const std::uint8_t> bytes) {
  Block b(kSymbols);
  std::memcpy(b.data(), bytes.data(), kBlockBytes);
  return b;
}

std::vector<std::uint8_t> table_image(std::span<const std::uint32_t> checks) {
  std::vector<std::uint8_t> out;
  for (std::size_t first = 0; first < checks.size(); first += kChunkEntries) {
    const std::size_t count = std::min(kChunkEntries, checks.size() - first);
    const std::size_t start = out.size();
    out.resize(start + 4 * count + 4);
    for (std::size_t i = 0; i < count; ++i) put<4>(out, start + 4 * i, checks[first + i]);
    put<4>(out, start + 4 * count, crc32(std::span(out).subspan(start, 4 * count)));
  }
  return out;
}

// The block checks, chunk by chunk; nothing for the blocks of a damaged chunk.
std::vector<std::optional<std::uint32_t>> read_checks(fs::File& file, std::uint64_t size,
                                                      const Layout& l) {
  const std::size_t entries = std::size_t(l.data_blocks) + l.parity_blocks();
  std::vector<std::optional<std::uint32_t>> checks(entries);
  std::vector<std::uint8_t> chunk;
  std::uint64_t offset = 0;
  for (std::size_t first = 0; first < entries; first += kChunkEntries) {
    const std::size_t count = std::min(kChunkEntries, entries - first);
    chunk.assign(4 * count + 4, 0);
    const std::uint64_t at = table_a(l) + offset;
    offset += chunk.size();
    if (at > size || size - at < chunk.size()) continue;
    file.read_at(at, chunk);
    if (get<4>(chunk, 4 * count) != crc32(std::span(chunk).first(4 * count))) continue;
    for (std::size_t i = 0; i < count; ++i) checks[first + i] = std::uint32_t(get<4>(chunk, 4 * i));
  }
  return checks;
}

// The erased symbols of one stripe's codewords, rebuilt block-wise; `erased` are codeword
// positions, `read` gives the block at a position.
template <typename Read>
std::vector<Block> rebuild(std::uint32_t length, std::span<const std::uint32_t> erased, Read read) {
  const auto map = rs16::erasure_map(erased, length);
  if (!map) throw Error("recovery record: bad erasure positions");
  const gf::Field& f = rs16::field();
  const std::size_t e = erased.size();
  std::vector<Block> syndrome(e, Block(kSymbols, 0));
  for (std::uint32_t i = 0, k = 0; i < length; ++i) {
    if (k < e && erased[k] == i) {
      ++k;
      continue;
    }
    const Block block = read(i);
    const rs16::Element x = gf::alpha_pow(f, std::int64_t(length - 1 - i));
    rs16::Element power = 1;  // S_j = sum X_i^j c_i
    for (std::size_t j = 0; j < e; ++j) {
      rs16::multiply_add(power, block, syndrome[j]);
      power = gf::mul(f, power, x);
    }
  }
  std::vector<Block> values(e, Block(kSymbols, 0));
  for (std::size_t k = 0; k < e; ++k)
    for (std::size_t j = 0; j < e; ++j) rs16::multiply_add((*map)[k][j], syndrome[j], values[k]);
  return values;
}

}  // namespace

std::vector<std::uint8_t> read_data_block(fs::File& file, std::uint64_t size, const Layout& l,
                                          std::uint32_t index) {
  std::vector<std::uint8_t> bytes(kBlockBytes, 0);
  const std::uint64_t at = std::uint64_t(index) * kBlockBytes;
  const std::uint64_t end = std::min({at + kBlockBytes, l.covered, size});
  if (end > at) file.read_at(at, std::span(bytes).first(std::size_t(end - at)));
  return bytes;
}

std::uint64_t Layout::table_bytes() const {
  const std::uint64_t entries = std::uint64_t(data_blocks) + parity_blocks();
  return 4 * entries + 4 * ((entries + kChunkEntries - 1) / kChunkEntries);
}

std::uint64_t Layout::record_at() const {
  return (covered + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}

std::uint64_t Layout::record_bytes() const {
  return 2 * kHeaderBytes + table_bytes() + std::uint64_t(parity_blocks()) * kBlockBytes;
}

Layout plan(std::uint64_t covered, int level) {
  Layout l;
  l.level = level;
  l.covered = covered;
  l.data_blocks = std::uint32_t((covered + kBlockBytes - 1) / kBlockBytes);
  const std::uint64_t share = kShare.at(std::size_t(level));
  const std::uint64_t wanted =
      std::max<std::uint64_t>(1, (std::uint64_t(l.data_blocks) * share + 9999) / 10000);
  l.stripes = std::uint32_t((wanted + kMaxParityPerStripe - 1) / kMaxParityPerStripe);
  l.parity_per_stripe = std::uint32_t((wanted + l.stripes - 1) / l.stripes);
  // A stripe's codeword must fit the field: never the case below 2^28 blocks, but kept true.
  while (stripe_length(l, 0) + l.parity_per_stripe > rs16::kMaxLength) ++l.stripes;
  return l;
}

std::array<std::uint8_t, kHeaderBytes> encode_header(const Layout& l) {
  std::array<std::uint8_t, kHeaderBytes> out{};
  std::copy(kMagic.begin(), kMagic.end(), out.begin());
  put<1>(out, 4, kRecordVersion);
  put<1>(out, 5, std::uint64_t(l.level));
  put<8>(out, 8, l.covered);
  put<4>(out, 16, kBlockBytes);
  put<4>(out, 20, l.data_blocks);
  put<4>(out, 24, l.stripes);
  put<4>(out, 28, l.parity_per_stripe);
  put<4>(out, 60, crc32(std::span(out).first(60)));
  return out;
}

std::optional<Layout> decode_header(std::span<const std::uint8_t, kHeaderBytes> b) {
  if (!std::equal(kMagic.begin(), kMagic.end(), b.begin()) || b[4] != kRecordVersion ||
      get<4>(b, 60) != crc32(b.first(60)) || get<4>(b, 16) != kBlockBytes)
    return std::nullopt;
  Layout l;
  l.level = b[5];
  l.covered = get<8>(b, 8);
  l.data_blocks = std::uint32_t(get<4>(b, 20));
  l.stripes = std::uint32_t(get<4>(b, 24));
  l.parity_per_stripe = std::uint32_t(get<4>(b, 28));
  // Only the shape the writer makes is taken: anything else was not written by kvarc.
  if (l.level < 1 || l.level > bch::kMaxLevel) return std::nullopt;
  const Layout expected = plan(l.covered, l.level);
  if (l.data_blocks != expected.data_blocks || l.stripes != expected.stripes ||
      l.parity_per_stripe != expected.parity_per_stripe)
    return std::nullopt;
  return l;
}

void write_record(fs::File& file, std::uint64_t covered, int level, unsigned threads) {
  const Layout l = plan(covered, level);
  const std::uint64_t size = covered;
  std::vector<std::uint32_t> checks(std::size_t(l.data_blocks) + l.parity_blocks());
  parallel_for(l.stripes, threads, [&](std::size_t t) {
    const std::uint32_t length = stripe_length(l, std::uint32_t(t));
    const std::uint32_t m = l.parity_per_stripe;
    // The parity blocks are the remainder of the stripe's message, fed block by block through
    // the division's register (each step a multiply-add of a whole block per parity block).
    const std::vector<rs16::Element> g = rs16::generator(m);
    std::vector<Block> reg(m, Block(kSymbols, 0));
    Block feedback(kSymbols);
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint32_t index = std::uint32_t(t) + i * l.stripes;
      const std::vector<std::uint8_t> bytes = read_data_block(file, size, l, index);
      checks[index] = crc32(bytes);
      feedback = symbols(bytes);
      for (std::size_t s = 0; s < kSymbols; ++s) feedback[s] ^= reg[0][s];
      std::rotate(reg.begin(), reg.begin() + 1, reg.end());
      std::fill(reg.back().begin(), reg.back().end(), rs16::Element(0));
      for (std::uint32_t j = 0; j < m; ++j) rs16::multiply_add(g[m - 1 - j], feedback, reg[j]);
    }
    for (std::uint32_t j = 0; j < m; ++j) {
      const std::uint32_t number = j * l.stripes + std::uint32_t(t);
      std::vector<std::uint8_t> bytes(kBlockBytes);
      std::memcpy(bytes.data(), reg[j].data(), kBlockBytes);
      checks[l.data_blocks + number] = crc32(bytes);
      file.write_at(parity_at(l) + std::uint64_t(number) * kBlockBytes, bytes);
    }
  });
  const auto header = encode_header(l);
  const std::vector<std::uint8_t> table = table_image(checks);
  file.write_at(l.record_at(), header);
  file.write_at(table_a(l), table);
  file.write_at(trailer_at(l), header);
}

std::optional<Layout> locate(fs::File& file, std::uint64_t size, bool scan) {
  std::array<std::uint8_t, kHeaderBytes> header{};
  const auto fits = [&](const Layout& l, std::uint64_t found_at) {
    return (found_at == l.record_at() || found_at == trailer_at(l)) && l.covered <= size;
  };
  if (size >= kHeaderBytes && file.read_at(size - kHeaderBytes, header) == header.size())
    if (const auto l = decode_header(header);
        l && fits(*l, size - kHeaderBytes) && trailer_at(*l) + kHeaderBytes == size)
      return l;
  if (!scan) return std::nullopt;
  // The trailer is gone or damaged: the first copy that checks, wherever it is. Read in
  // overlapping windows so that a copy across a window's edge is seen whole.
  std::vector<std::uint8_t> window(1 << 20);
  for (std::uint64_t at = 0; at < size; at += window.size() - kHeaderBytes) {
    const std::size_t got = file.read_at(at, window);
    for (std::size_t i = 0; i + kHeaderBytes <= got; ++i) {
      if (window[i] != 'K' || std::memcmp(&window[i], kMagic.data(), 4) != 0) continue;
      const auto l =
          decode_header(std::span<const std::uint8_t, kHeaderBytes>(&window[i], kHeaderBytes));
      if (l && fits(*l, at + i)) return l;
    }
    if (got < window.size()) break;
  }
  return std::nullopt;
}

Checks check(fs::File& file, std::uint64_t size, const Layout& l, unsigned threads) {
  Checks c;
  c.stored = read_checks(file, size, l);
  c.lost.assign(c.stored.size(), 0);
  // A block is lost when its check is known and fails; one whose check is lost is trusted.
  constexpr std::size_t kRun = 256;
  parallel_for((c.stored.size() + kRun - 1) / kRun, threads, [&](std::size_t run) {
    for (std::size_t i = run * kRun; i < std::min(c.stored.size(), (run + 1) * kRun); ++i) {
      if (!c.stored[i]) continue;
      const std::vector<std::uint8_t> bytes =
          i < l.data_blocks ? read_data_block(file, size, l, std::uint32_t(i))
                            : read_parity_block(file, size, l, std::uint32_t(i - l.data_blocks));
      c.lost[i] = crc32(bytes) != *c.stored[i];
    }
  });
  return c;
}

Repair rebuild(fs::File& file, std::uint64_t size, const Layout& l, const Checks& checks,
               const std::vector<std::uint8_t>& lost, const BlockSource& data, unsigned threads) {
  Repair result;
  std::mutex result_mutex;
  parallel_for(l.stripes, threads, [&](std::size_t t) {
    const std::uint32_t length = stripe_length(l, std::uint32_t(t));
    const std::uint32_t m = l.parity_per_stripe;
    const auto data_index = [&](std::uint32_t i) { return std::uint32_t(t) + i * l.stripes; };
    const auto parity_number = [&](std::uint32_t j) { return j * l.stripes + std::uint32_t(t); };
    std::vector<std::uint32_t> erased;
    bool data_lost = false;
    for (std::uint32_t i = 0; i < length + m; ++i) {
      const bool gone =
          i < length ? lost[data_index(i)] : lost[l.data_blocks + parity_number(i - length)];
      if (gone) erased.push_back(i);
      data_lost = data_lost || (gone && i < length);
    }
    if (!data_lost || erased.size() > m) return;
    const std::vector<Block> values = rebuild(length + m, erased, [&](std::uint32_t i) {
      return symbols(i < length ? data(data_index(i))
                                : read_parity_block(file, size, l, parity_number(i - length)));
    });
    std::lock_guard lock(result_mutex);
    for (std::size_t k = 0; k < erased.size() && erased[k] < length; ++k) {
      std::vector<std::uint8_t> bytes(kBlockBytes);
      std::memcpy(bytes.data(), values[k].data(), kBlockBytes);
      const std::uint32_t index = data_index(erased[k]);
      if (checks.stored[index] && crc32(bytes) != *checks.stored[index]) continue;
      result.blocks[index] = std::move(bytes);
      ++result.rebuilt;
    }
  });
  return result;
}

}  // namespace kvarc::recovery
