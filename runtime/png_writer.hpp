#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320, initial all ones, final inversion).
// `crc` continues a previous result, so a chunk's type and data can be fed separately.
std::uint32_t wf_crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Adler-32 of a zlib stream's uncompressed data.
std::uint32_t wf_adler32(std::span<const std::uint8_t> bytes);

// The complete PNG file for an 8-bit RGB image, with the pixels in stored (uncompressed) deflate
// blocks. `rgb` holds width * height * 3 bytes, rows top to bottom. Empty when the image is
// empty, the buffer is too short, or the result would not fit in one chunk.
std::vector<std::uint8_t> wf_encode_png_rgb(std::int32_t width, std::int32_t height,
                                            std::span<const std::uint8_t> rgb);

// Writes the image to `path`, creating missing parent directories. On false, `error_out` says why.
bool wf_write_png_rgb(const std::string& path, std::int32_t width, std::int32_t height,
                      std::span<const std::uint8_t> rgb, std::string& error_out);
