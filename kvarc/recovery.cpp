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
#include "kvarc/format.hpp"
#include "kvarc/little_endian.hpp"
#include "kvarc/rs16.hpp"

namespace kvarc::recovery {
namespace {

static_assert(std::endian::native == std::endian::little,
              "symbols are read as little-endian words");

constexpr std::size_t kSymbols = kBlockBytes / 2;
constexpr std::array<std::uint8_t, 4> kMagic = {'K', 'V', 'R', 'R'};
// Version 2 begins the parity blocks at a block boundary too, so that a lost sector takes one
// of them, not parts of two; version 1 (never released) put them right after the checks.
constexpr std::uint8_t kRecordVersion = 2;

// The whole overhead of each level, parts per 100,000 of the archive without parity: 1.3 times
// the BCH parity's P / 512 of the blob, which is what 1.0.0 cost at least (its entries' final
// partial blocks cost a whole P more), and 3.3 % at level 4.
constexpr std::array<std::uint64_t, 8> kCap = {0, 1015, 1777, 2539, 3300, 4316, 5078, 5839};

// Blocks in flight while the record is made or used, and the columns of their symbols that
// the threads share out: a stripe's codewords are independent, column by column.
constexpr std::size_t kBatchBlocks = 256;
constexpr std::size_t kSliceSymbols = 128;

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
std::uint64_t parity_at(const Layout& l) {
  const std::uint64_t after = table_a(l) + l.table_bytes();
  return l.version == 1 ? after : (after + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}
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

// The parity the entries hold (their headers' and blobs'), from their headers in the file.
std::uint64_t entries_parity(fs::File& file, std::uint64_t covered) {
  std::uint64_t parity = 0;
  EntryHeaderBytes bytes{};
  for (std::uint64_t at = kFileHeaderBytes; at + 2 * kEntryHeaderBytes <= covered;) {
    file.read_at(at, bytes);
    const std::uint16_t length = path_length(bytes);
    if (length == 0) break;
    std::string path(length, '\0');
    file.read_at(at + kEntryHeaderBytes,
                 {reinterpret_cast<std::uint8_t*>(path.data()), path.size()});
    std::string why;
    const std::optional<EntryHeader> h = decode_entry_header(bytes, path, why);
    if (!h)
      throw Error("recovery record: the entry header at offset " + std::to_string(at) +
                  " reads back damaged");
    parity += h->stored - h->blob;
    at += kEntryHeaderBytes + length + h->stored;
  }
  return parity;
}

// Reads `count` blocks with read(i, block) on up to `threads` threads, then hands each column
// slice of them to slice(first column, columns) on as many.
template <typename Read, typename Slice>
void in_columns(std::size_t count, unsigned threads, std::vector<Block>& batch, Read read,
                Slice slice) {
  parallel_for(count, threads, [&](std::size_t i) { read(i, batch[i]); });
  parallel_for(kSymbols / kSliceSymbols, threads,
               [&](std::size_t c) { slice(c * kSliceSymbols, kSliceSymbols); });
}

// The erased symbols of one stripe's codewords, rebuilt block-wise; `erased` are codeword
// positions, `read` gives the block at a position. The syndromes by Horner's rule, column by
// column on every thread, then each erased block from them.
template <typename Read>
std::vector<Block> rebuild(std::uint32_t length, std::span<const std::uint32_t> erased,
                           unsigned threads, Read read) {
  const auto map = rs16::erasure_map(erased, length);
  if (!map) throw Error("recovery record: bad erasure positions");
  const gf::Field& f = rs16::field();
  const std::size_t e = erased.size();
  std::vector<rs16::Multiplier> roots;
  for (std::size_t j = 0; j < e; ++j)
    roots.push_back(rs16::multiplier(gf::alpha_pow(f, std::int64_t(j))));
  std::vector<Block> syndrome(e, Block(kSymbols, 0));  // S_j = c(alpha^j)
  std::vector<Block> batch(kBatchBlocks, Block(kSymbols));
  for (std::uint32_t first = 0; first < length; first += kBatchBlocks) {
    const std::size_t count = std::min<std::size_t>(kBatchBlocks, length - first);
    const auto read_one = [&](std::size_t i, Block& block) {
      const auto position = std::uint32_t(first + i);
      if (std::binary_search(erased.begin(), erased.end(), position))
        std::fill(block.begin(), block.end(), 0);
      else
        block = read(position);
    };
    in_columns(count, threads, batch, read_one, [&](std::size_t from, std::size_t columns) {
      for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < e; ++j)
          rs16::multiply_then_add(roots[j], std::span(syndrome[j]).subspan(from, columns),
                                  std::span(batch[i]).subspan(from, columns));
    });
  }
  std::vector<Block> values(e, Block(kSymbols, 0));
  parallel_for(e, threads, [&](std::size_t k) {
    for (std::size_t j = 0; j < e; ++j) rs16::multiply_add((*map)[k][j], syndrome[j], values[k]);
  });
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
  return trailer_at(*this) + kHeaderBytes - record_at();
}

std::uint64_t overhead_cap(int level) { return kCap.at(std::size_t(level)); }

Layout shape(std::uint64_t covered, int level, std::uint32_t parity_blocks) {
  Layout l;
  l.level = level;
  l.covered = covered;
  l.data_blocks = std::uint32_t((covered + kBlockBytes - 1) / kBlockBytes);
  const std::uint32_t wanted = std::max<std::uint32_t>(1, parity_blocks);
  l.stripes = (wanted + kMaxParityPerStripe - 1) / kMaxParityPerStripe;
  // A stripe's codeword must fit the field: only an archive of hundreds of GiB needs more.
  const std::uint64_t longest = rs16::kMaxLength - kMaxParityPerStripe;
  l.stripes =
      std::max<std::uint32_t>(l.stripes, std::uint32_t((l.data_blocks + longest - 1) / longest));
  l.parity_per_stripe = std::max<std::uint32_t>(1, wanted / l.stripes);
  return l;
}

Layout plan(std::uint64_t covered, std::uint64_t parity, int level) {
  const std::uint64_t allowed =
      (covered - std::min(parity, covered)) * overhead_cap(level) / 100000;
  const auto fits = [&](const Layout& l) {
    return l.record_at() + l.record_bytes() - covered + parity <= allowed;
  };
  const Layout one = shape(covered, level, 1);
  // Each further parity block costs its bytes and its check: a first guess from the room the
  // smallest record leaves, then block by block to the last that fits; never more parity
  // blocks than data blocks, and never fewer than the level's least.
  const std::uint64_t smallest = one.record_at() + one.record_bytes() - covered + parity;
  std::uint64_t blocks = 1 + (allowed > smallest ? (allowed - smallest) / (kBlockBytes + 4) : 0);
  blocks = std::min<std::uint64_t>(blocks, one.data_blocks);
  while (blocks > 1 && !fits(shape(covered, level, std::uint32_t(blocks)))) --blocks;
  while (blocks < one.data_blocks && fits(shape(covered, level, std::uint32_t(blocks + 1))))
    ++blocks;
  const std::uint64_t least =
      std::min<std::uint64_t>(kLeastParityPerLevel * std::uint64_t(level), one.data_blocks);
  blocks = std::max(blocks, least);
  // Stripes alike may round a count down by up to one block each: full stripes of
  // kMaxParityPerStripe lose fewer then, and either is within the cap.
  const Layout even = shape(covered, level, std::uint32_t(blocks));
  const std::uint64_t whole_stripes =
      std::max<std::uint64_t>(1, blocks / kMaxParityPerStripe * kMaxParityPerStripe);
  const Layout full = shape(covered, level, std::uint32_t(whole_stripes));
  return full.parity_blocks() >= even.parity_blocks() ? full : even;
}

std::array<std::uint8_t, kHeaderBytes> encode_header(const Layout& l) {
  std::array<std::uint8_t, kHeaderBytes> out{};
  std::copy(kMagic.begin(), kMagic.end(), out.begin());
  put<1>(out, 4, l.version);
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
  if (!std::equal(kMagic.begin(), kMagic.end(), b.begin()) || b[4] < 1 || b[4] > kRecordVersion ||
      get<4>(b, 60) != crc32(b.first(60)) || get<4>(b, 16) != kBlockBytes)
    return std::nullopt;
  Layout l;
  l.version = b[4];
  l.level = b[5];
  l.covered = get<8>(b, 8);
  l.data_blocks = std::uint32_t(get<4>(b, 20));
  l.stripes = std::uint32_t(get<4>(b, 24));
  l.parity_per_stripe = std::uint32_t(get<4>(b, 28));
  // Any shape that the rules of the layout allow: N from C, at least one parity block in
  // every stripe, no more stripes than data blocks nor more parity blocks than data blocks, and
  // every stripe's codeword within the field.
  if (l.level < 1 || l.level > bch::kMaxLevel) return std::nullopt;
  const std::uint64_t data_blocks = (l.covered + kBlockBytes - 1) / kBlockBytes;
  if (l.data_blocks != data_blocks || l.stripes == 0 || l.parity_per_stripe == 0 ||
      l.stripes > l.data_blocks || std::uint64_t(l.stripes) * l.parity_per_stripe > l.data_blocks ||
      std::uint64_t(stripe_length(l, 0)) + l.parity_per_stripe > rs16::kMaxLength)
    return std::nullopt;
  return l;
}

void write_record(fs::File& file, std::uint64_t covered, int level, unsigned threads) {
  write_record(file, plan(covered, entries_parity(file, covered), level), threads);
}

void write_record(fs::File& file, const Layout& l, unsigned threads) {
  const std::uint64_t covered = l.covered;
  const std::uint32_t m = l.parity_per_stripe;
  std::vector<std::uint32_t> checks(std::size_t(l.data_blocks) + l.parity_blocks());
  // The parity blocks are the remainder of the stripe's message, fed block by block through
  // the division's register (each step a multiply-add of a whole block per parity block). The
  // register is a ring: reg[(head + j) % m] holds the coefficient of x^(m-1-j).
  const std::vector<rs16::Element> g = rs16::generator(m);
  std::vector<rs16::Multiplier> taps;
  for (std::uint32_t j = 0; j < m; ++j) taps.push_back(rs16::multiplier(g[m - 1 - j]));
  std::vector<Block> reg(m, Block(kSymbols)), batch(kBatchBlocks, Block(kSymbols));
  for (std::uint32_t t = 0; t < l.stripes; ++t) {
    for (Block& r : reg) std::fill(r.begin(), r.end(), rs16::Element(0));
    const std::uint32_t length = stripe_length(l, t);
    for (std::uint32_t first = 0; first < length; first += kBatchBlocks) {
      const std::size_t count = std::min<std::size_t>(kBatchBlocks, length - first);
      const auto read_one = [&](std::size_t i, Block& block) {
        const std::uint32_t index = t + std::uint32_t(first + i) * l.stripes;
        const std::vector<std::uint8_t> bytes = read_data_block(file, covered, l, index);
        checks[index] = crc32(bytes);
        block = symbols(bytes);
      };
      in_columns(count, threads, batch, read_one, [&](std::size_t from, std::size_t columns) {
        std::vector<rs16::Element> feedback(columns);
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t head = (first + i) % m;
          Block& top = reg[head];
          for (std::size_t s = 0; s < columns; ++s) {
            feedback[s] = rs16::Element(batch[i][from + s] ^ top[from + s]);
            top[from + s] = 0;
          }
          for (std::uint32_t j = 0; j < m; ++j)
            rs16::multiply_add(taps[j], feedback,
                               std::span(reg[(head + 1 + j) % m]).subspan(from, columns));
        }
      });
    }
    for (std::uint32_t j = 0; j < m; ++j) {
      const std::uint32_t number = j * l.stripes + t;
      std::vector<std::uint8_t> bytes(kBlockBytes);
      std::memcpy(bytes.data(), reg[(length + j) % m].data(), kBlockBytes);
      checks[l.data_blocks + number] = crc32(bytes);
      file.write_at(parity_at(l) + std::uint64_t(number) * kBlockBytes, bytes);
    }
  }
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
  for (std::uint32_t t = 0; t < l.stripes; ++t) {
    const std::uint32_t length = stripe_length(l, t);
    const std::uint32_t m = l.parity_per_stripe;
    const auto data_index = [&](std::uint32_t i) { return t + i * l.stripes; };
    const auto parity_number = [&](std::uint32_t j) { return j * l.stripes + t; };
    std::vector<std::uint32_t> erased;
    bool data_lost = false;
    for (std::uint32_t i = 0; i < length + m; ++i) {
      const bool gone =
          i < length ? lost[data_index(i)] : lost[l.data_blocks + parity_number(i - length)];
      if (gone) erased.push_back(i);
      data_lost = data_lost || (gone && i < length);
    }
    if (!data_lost || erased.size() > m) continue;
    const std::vector<Block> values = rebuild(length + m, erased, threads, [&](std::uint32_t i) {
      return symbols(i < length ? data(data_index(i))
                                : read_parity_block(file, size, l, parity_number(i - length)));
    });
    for (std::size_t k = 0; k < erased.size() && erased[k] < length; ++k) {
      std::vector<std::uint8_t> bytes(kBlockBytes);
      std::memcpy(bytes.data(), values[k].data(), kBlockBytes);
      const std::uint32_t index = data_index(erased[k]);
      if (checks.stored[index] && crc32(bytes) != *checks.stored[index]) continue;
      result.blocks[index] = std::move(bytes);
      ++result.rebuilt;
    }
  }
  return result;
}

}  // namespace kvarc::recovery
