#include "runtime/png_writer.hpp"

#include "runtime/csv_logger_dirs.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Stored deflate blocks carry a 16-bit length.
constexpr std::size_t kMaxStoredBlock = 65535;

// A PNG chunk length is at most 2^31 - 1.
constexpr std::uint64_t kMaxChunkData = 0x7FFFFFFFu;

// 2 bytes zlib header and 4 bytes Adler-32 around the blocks.
constexpr std::uint64_t kZlibOverhead = 6;
constexpr std::uint64_t kStoredBlockHeader = 5;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Appends length, type, data and the CRC over type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, wf_crc32(std::span(out).subspan(type_at)));
}

// Filter byte 0 ("none") in front of every row.
std::vector<std::uint8_t> filtered_rows(std::size_t width, std::size_t height,
                                        std::span<const std::uint8_t> rgb) {
  const std::size_t row_bytes = width * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve(height * (row_bytes + 1));
  for (std::size_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto row = rgb.subspan(y * row_bytes, row_bytes);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  return raw;
}

std::vector<std::uint8_t> zlib_stored(std::span<const std::uint8_t> raw) {
  std::vector<std::uint8_t> z;
  const std::size_t blocks = (raw.size() + kMaxStoredBlock - 1) / kMaxStoredBlock;
  z.reserve(raw.size() + blocks * kStoredBlockHeader + kZlibOverhead);
  // Deflate, 32 KiB window, no dictionary, fastest level; 0x7801 is a multiple of 31.
  z.push_back(0x78);
  z.push_back(0x01);
  std::size_t at = 0;
  do {
    const std::size_t len = std::min(kMaxStoredBlock, raw.size() - at);
    const bool final_block = at + len == raw.size();
    z.push_back(final_block ? 1 : 0);
    put_u16_le(z, static_cast<std::uint16_t>(len));
    put_u16_le(z, static_cast<std::uint16_t>(~len));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + len);
    at += len;
  } while (at < raw.size());
  put_u32_be(z, wf_adler32(raw));
  return z;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::uint32_t wf_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  std::uint32_t c = ~crc;
  for (const std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::uint32_t wf_adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t kModulus = 65521;
  // The largest run after which b still fits in 32 bits before it is reduced.
  constexpr std::size_t kRun = 5552;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  while (!bytes.empty()) {
    const std::size_t n = std::min(kRun, bytes.size());
    for (const std::uint8_t byte : bytes.first(n)) {
      a += byte;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
    bytes = bytes.subspan(n);
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> wf_encode_png_rgb(std::int32_t width, std::int32_t height,
                                            std::span<const std::uint8_t> rgb) {
  if (width <= 0 || height <= 0) return {};
  const std::uint64_t row = 1 + 3 * static_cast<std::uint64_t>(width);
  const auto rows = static_cast<std::uint64_t>(height);
  if (row > kMaxChunkData / rows) return {};
  const std::uint64_t raw_size = row * rows;
  const std::uint64_t blocks = (raw_size + kMaxStoredBlock - 1) / kMaxStoredBlock;
  if (raw_size + blocks * kStoredBlockHeader + kZlibOverhead > kMaxChunkData) return {};
  if (rgb.size() < (row - 1) * rows) return {};

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::vector<std::uint8_t> idat = zlib_stored(filtered_rows(w, h, rgb));

  std::vector<std::uint8_t> ihdr;
  put_u32_be(ihdr, static_cast<std::uint32_t>(width));
  put_u32_be(ihdr, static_cast<std::uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB), compression 0, filter 0, no interlace.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});

  std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
  png.reserve(idat.size() + 64);
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", {});
  return png;
}

bool wf_write_png_rgb(const std::string& path, std::int32_t width, std::int32_t height,
                      std::span<const std::uint8_t> rgb, std::string& error_out) {
  const std::vector<std::uint8_t> png = wf_encode_png_rgb(width, height, rgb);
  if (png.empty()) {
    error_out = "cannot encode a " + std::to_string(width) + "x" + std::to_string(height) +
                " image for screenshot " + path;
    return false;
  }
  wf_create_parent_dirs(path);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error_out = "cannot write screenshot " + path;
    return false;
  }
  // A full disk shows up either in the write or only when the buffer is flushed by the close.
  const bool written = std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    error_out = "cannot write screenshot " + path;
    return false;
  }
  return true;
}
