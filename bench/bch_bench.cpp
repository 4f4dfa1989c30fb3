// Speed of the BCH parity per level, against the lzlib compression and decompression that it
// accompanies in the archiver: the ratios are what parity adds to create and to test.
//
// usage: bch_bench SAMPLE_FILE   (bench/bch.sh builds it and picks a sample of binaries)
#include <cstdint>

#include <lzlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "kvarc/bch.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Best of `runs` timings of fn, in seconds: the least disturbed by the other helpers' load.
template <class Fn>
double best_seconds(int runs, Fn fn) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

struct EncoderClose {
  void operator()(LZ_Encoder* e) const { LZ_compress_close(e); }
};
struct DecoderClose {
  void operator()(LZ_Decoder* d) const { LZ_decompress_close(d); }
};

// lzip -6: 8 MiB dictionary, match length limit 36.
std::vector<std::uint8_t> lz_compress(const std::vector<std::uint8_t>& in) {
  std::unique_ptr<LZ_Encoder, EncoderClose> e(LZ_compress_open(1 << 23, 36, INT64_MAX));
  if (!e || LZ_compress_errno(e.get()) != LZ_ok)
    throw std::runtime_error("LZ_compress_open failed");
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(1 << 16);
  std::size_t pos = 0;
  while (!LZ_compress_finished(e.get())) {
    const auto room = static_cast<std::size_t>(LZ_compress_write_size(e.get()));
    const int n = static_cast<int>(std::min(room, in.size() - pos));
    if (n > 0) pos += static_cast<std::size_t>(LZ_compress_write(e.get(), in.data() + pos, n));
    if (pos == in.size()) LZ_compress_finish(e.get());
    const int got = LZ_compress_read(e.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (got < 0) throw std::runtime_error("LZ_compress_read failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

std::size_t lz_decompress(const std::vector<std::uint8_t>& in) {
  std::unique_ptr<LZ_Decoder, DecoderClose> d(LZ_decompress_open());
  std::vector<std::uint8_t> buffer(1 << 16);
  std::size_t pos = 0;
  std::size_t total = 0;
  while (!LZ_decompress_finished(d.get())) {
    const auto room = static_cast<std::size_t>(LZ_decompress_write_size(d.get()));
    const int n = static_cast<int>(std::min(room, in.size() - pos));
    if (n > 0) pos += static_cast<std::size_t>(LZ_decompress_write(d.get(), in.data() + pos, n));
    if (pos == in.size()) LZ_decompress_finish(d.get());
    const int got = LZ_decompress_read(d.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (got < 0) throw std::runtime_error("LZ_decompress_read failed");
    total += static_cast<std::size_t>(got);
  }
  return total;
}

double mb_per_s(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / seconds / 1e6;
}

// Protect and check-only repair of `data` cut into blobs of `piece` bytes, in seconds.
struct CodecTimes {
  double protect = 0;
  double repair = 0;
};

CodecTimes time_codec(int level, std::span<std::uint8_t> data, std::size_t piece) {
  std::vector<std::uint8_t> parity(kvarc::bch::parity_size(level, data.size()));
  auto each_piece = [&](auto fn) {
    std::size_t parity_at = 0;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      const auto blob = data.subspan(at, std::min(piece, data.size() - at));
      const std::size_t size = kvarc::bch::parity_size(level, blob.size());
      fn(blob, std::span(parity).subspan(parity_at, size));
      parity_at += size;
    }
  };
  CodecTimes times;
  times.protect = best_seconds(
      3, [&] { each_piece([&](auto blob, auto p) { kvarc::bch::protect(level, blob, p); }); });
  times.repair = best_seconds(3, [&] {
    each_piece([&](auto blob, auto p) {
      const auto r = kvarc::bch::repair(level, blob, p);
      if (r.bits_repaired != 0 || r.blocks_beyond_repair != 0)
        throw std::runtime_error("undamaged data reported damaged");
    });
  });
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bch_bench SAMPLE_FILE\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> sample{std::istreambuf_iterator<char>(file), {}};
  if (sample.empty()) {
    std::fprintf(stderr, "bch_bench: empty sample\n");
    return 2;
  }

  // The peers, on one core: lzlib -6 on the sample, and its decompression.
  std::vector<std::uint8_t> blob;
  const double compress_s = best_seconds(1, [&] { blob = lz_compress(sample); });
  const double decompress_s = best_seconds(3, [&] {
    if (lz_decompress(blob) != sample.size()) throw std::runtime_error("round trip lost bytes");
  });
  const double blob_mb = static_cast<double>(blob.size()) / 1e6;
  std::printf("sample %zu bytes, lzlib -6 blob %zu bytes\n", sample.size(), blob.size());
  std::printf("lzlib -6 compress %8.2f MB/s of blob\n", blob_mb / compress_s);
  std::printf("lzlib decompress  %8.2f MB/s of blob\n\n", blob_mb / decompress_s);

  // The codec on 64 MiB of random bytes (what a compressed blob looks like), as one blob and as
  // 4 KiB blobs (short interleaved groups of 8 blocks); the last two columns are the codec's
  // time on the sample's blob as a share of lzlib's time on the same blob.
  std::vector<std::uint8_t> data(64u << 20);
  std::mt19937_64 rng(1);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  std::printf(
      "level  t  parity/block  overhead  protect MB/s  repair MB/s  4 KiB blobs p/r MB/s"
      "  +create  +test\n");
  for (int level = 1; level <= kvarc::bch::kMaxLevel; ++level) {
    const CodecTimes whole = time_codec(level, data, data.size());
    const CodecTimes small = time_codec(level, data, 4096);
    const std::size_t per_block = kvarc::bch::block_parity_bytes(level);
    const double protect_on_blob = blob_mb / mb_per_s(data.size(), whole.protect);
    const double repair_on_blob = blob_mb / mb_per_s(data.size(), whole.repair);
    const double overhead = 100.0 * static_cast<double>(per_block) / kvarc::bch::kBlockBytes;
    std::printf("%5d %2d %9zu B %8.2f%% %13.0f %12.0f %10.0f / %-8.0f %7.2f%% %5.2f%%\n", level,
                2 * level, per_block, overhead, mb_per_s(data.size(), whole.protect),
                mb_per_s(data.size(), whole.repair), mb_per_s(data.size(), small.protect),
                mb_per_s(data.size(), small.repair), 100.0 * protect_on_blob / compress_s,
                100.0 * repair_on_blob / decompress_s);
  }

  // The slow path: every block of 4 MiB damaged with 2E flipped bits, the most it repairs.
  std::printf("\nrepair with 2E bit errors in every block, 4 MiB:\n");
  const auto damaged = std::span(data).first(4u << 20);
  for (int level = 1; level <= kvarc::bch::kMaxLevel; ++level) {
    std::vector<std::uint8_t> parity(kvarc::bch::parity_size(level, damaged.size()));
    kvarc::bch::protect(level, damaged, parity);
    const std::size_t blocks = damaged.size() / kvarc::bch::kBlockBytes;
    kvarc::bch::RepairResult result;
    const double seconds = best_seconds(1, [&] {
      // Flipping bits 0 .. 2E-1 of the first data bytes of every block of every full group.
      for (std::size_t at = 0; at < damaged.size(); at += kvarc::bch::kGroupBytes)
        for (std::size_t bit = 0; bit < static_cast<std::size_t>(2 * level); ++bit)
          for (std::size_t j = 0; j < kvarc::bch::kInterleave; ++j)
            damaged[at + (bit / 8) * kvarc::bch::kInterleave * 8 + j] ^=
                static_cast<std::uint8_t>(1u << (bit % 8));
      result = kvarc::bch::repair(level, damaged, parity);
    });
    if (result.bits_repaired != blocks * static_cast<std::size_t>(2 * level) ||
        result.blocks_beyond_repair != 0)
      throw std::runtime_error("damage not repaired");
    std::printf("level %d: %8.1f MB/s, %6.1f us per block\n", level,
                mb_per_s(damaged.size(), seconds), seconds * 1e6 / static_cast<double>(blocks));
  }
  return 0;
}
