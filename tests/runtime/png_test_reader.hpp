#pragma once
// A deliberately separate PNG reader for the tests: bitwise CRC, byte-by-byte Adler-32 and a
// decoder that accepts stored deflate blocks only, so it shares no code with the writer.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct StoredBlock {
  std::size_t length;
  bool final_block;
  bool operator==(const StoredBlock&) const = default;
};

struct DecodedPng {
  std::string error;  // empty when the file is a valid stored-block RGB PNG
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> ihdr_tail;  // bit depth, colour type, compression, filter, interlace
  std::vector<std::string> chunk_types;
  std::vector<StoredBlock> blocks;
  std::vector<std::uint8_t> raw;  // filter bytes and rows, as inflated
  std::vector<std::uint8_t> rgb;  // rows without their filter bytes
};

inline std::uint32_t test_crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

inline std::uint32_t test_adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

inline std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline DecodedPng decode_stored_png(const std::vector<std::uint8_t>& f) {
  DecodedPng png;
  auto fail = [&png](std::string why) {
    png.error = std::move(why);
    return png;
  };
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{f[at]} << 24 | std::uint32_t{f[at + 1]} << 16 |
           std::uint32_t{f[at + 2]} << 8 | f[at + 3];
  };
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (f.size() < 8 || !std::equal(signature.begin(), signature.end(), f.begin())) {
    return fail("bad signature");
  }
  std::vector<std::uint8_t> zlib;
  std::size_t at = 8;
  while (at < f.size()) {
    if (f.size() - at < 12) return fail("truncated chunk");
    const std::uint32_t len = be32(at);
    if (f.size() - at - 12 < len) return fail("truncated chunk data");
    const std::string type(f.begin() + at + 4, f.begin() + at + 8);
    if (test_crc32(&f[at + 4], len + 4) != be32(at + 8 + len)) return fail("bad CRC in " + type);
    png.chunk_types.push_back(type);
    const auto data = f.begin() + at + 8;
    if (type == "IHDR") {
      if (len != 13) return fail("IHDR length");
      png.width = be32(at + 8);
      png.height = be32(at + 12);
      png.ihdr_tail.assign(data + 8, data + 13);
    } else if (type == "IDAT") {
      zlib.insert(zlib.end(), data, data + len);
    }
    at += 12 + len;
    if (type == "IEND") break;
  }
  if (at != f.size()) return fail("bytes after IEND");
  if (png.chunk_types.empty() || png.chunk_types.front() != "IHDR" ||
      png.chunk_types.back() != "IEND")
    return fail("chunk order");

  if (zlib.size() < 6 || zlib[0] != 0x78 || (zlib[0] * 256 + zlib[1]) % 31 != 0)
    return fail("bad zlib header");
  std::size_t z = 2;
  for (bool final_block = false; !final_block;) {
    if (zlib.size() - z < 5) return fail("truncated block header");
    if ((zlib[z] & 0x06) != 0) return fail("not a stored block");
    final_block = (zlib[z] & 1) != 0;
    const std::size_t len = zlib[z + 1] | zlib[z + 2] << 8;
    const std::size_t nlen = zlib[z + 3] | zlib[z + 4] << 8;
    if ((len ^ 0xFFFF) != nlen) return fail("LEN and NLEN disagree");
    z += 5;
    if (zlib.size() - z < len) return fail("truncated block");
    png.raw.insert(png.raw.end(), zlib.begin() + z, zlib.begin() + z + len);
    png.blocks.push_back({len, final_block});
    z += len;
  }
  if (zlib.size() - z != 4) return fail("bad zlib trailer");
  const std::uint32_t adler = std::uint32_t{zlib[z]} << 24 | std::uint32_t{zlib[z + 1]} << 16 |
                              std::uint32_t{zlib[z + 2]} << 8 | zlib[z + 3];
  if (adler != test_adler32(png.raw)) return fail("bad Adler-32");

  const std::size_t row = 1 + std::size_t{png.width} * 3;
  if (png.raw.size() != row * png.height) return fail("raw size");
  for (std::size_t y = 0; y < png.height; ++y) {
    if (png.raw[y * row] != 0) return fail("filter byte");
    png.rgb.insert(png.rgb.end(), png.raw.begin() + y * row + 1, png.raw.begin() + (y + 1) * row);
  }
  return png;
}
