#include "runtime/png_writer.hpp"
#include "tests/runtime/png_test_reader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every channel differs from its neighbours, so swapped or shifted bytes show.
std::vector<std::uint8_t> pattern(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> rgb;
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 7 + y),
                             static_cast<std::uint8_t>(y * 13), static_cast<std::uint8_t>(x ^ y)});
  return rgb;
}

std::filesystem::path fresh_dir(const std::string& name) {
  const std::filesystem::path dir = "png_test_out_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

TEST(PngChecksums, MatchPublishedCheckValues) {
  EXPECT_EQ(wf_crc32(bytes_of("123456789")), 0xCBF43926u);
  EXPECT_EQ(wf_crc32(bytes_of("")), 0u);
  EXPECT_EQ(wf_crc32(bytes_of("IEND")), 0xAE426082u);
  EXPECT_EQ(wf_adler32(bytes_of("Wikipedia")), 0x11E60398u);
  EXPECT_EQ(wf_adler32(bytes_of("")), 1u);
}

TEST(PngChecksums, CrcContinuesAcrossPieces) {
  EXPECT_EQ(wf_crc32(bytes_of("56789"), wf_crc32(bytes_of("1234"))), 0xCBF43926u);
}

TEST(PngChecksums, AdlerMatchesPlainSumsOnLongRuns) {
  // All 0xFF is the worst case for the deferred reduction.
  for (const std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
    const std::vector<std::uint8_t> data(1'000'003, fill);
    EXPECT_EQ(wf_adler32(data), test_adler32(data)) << int{fill};
  }
  const std::vector<std::uint8_t> mixed = pattern(701, 501);
  EXPECT_EQ(wf_adler32(mixed), test_adler32(mixed));
}

TEST(PngEncoder, OneRedPixel) {
  const std::vector<std::uint8_t> png =
      wf_encode_png_rgb(1, 1, std::vector<std::uint8_t>{255, 0, 0});
  const DecodedPng d = decode_stored_png(png);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, 1u);
  EXPECT_EQ(d.height, 1u);
  EXPECT_EQ(d.ihdr_tail, (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
  EXPECT_EQ(d.chunk_types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(d.raw, (std::vector<std::uint8_t>{0x00, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(d.blocks, (std::vector<StoredBlock>{{4, true}}));
  EXPECT_EQ(png.size(), 4u + 5u + 63u);
  // zlib header of the lowest level, right after the IDAT type.
  EXPECT_EQ(png[41], 0x78);
  EXPECT_EQ(png[42], 0x01);
}

struct BlockCase {
  std::int32_t width, height;
  std::vector<StoredBlock> blocks;
};

std::vector<StoredBlock> full_blocks_then(std::size_t full, std::size_t last) {
  std::vector<StoredBlock> blocks(full, StoredBlock{65535, false});
  blocks.push_back({last, true});
  return blocks;
}

class PngBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(PngBlocks, SplitsRawDataAtStoredBlockLimit) {
  const BlockCase& c = GetParam();
  const std::vector<std::uint8_t> rgb = pattern(c.width, c.height);
  const std::vector<std::uint8_t> png = wf_encode_png_rgb(c.width, c.height, rgb);
  const DecodedPng d = decode_stored_png(png);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.width, static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(d.height, static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(d.blocks, c.blocks);
  EXPECT_TRUE(d.rgb == rgb);
  EXPECT_EQ(png.size(), d.raw.size() + 5 * c.blocks.size() + 63);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, PngBlocks,
    testing::Values(BlockCase{1456, 15, full_blocks_then(0, 65535)},  // exactly 65535 raw bytes
                    BlockCase{85, 256, full_blocks_then(1, 1)},       // 65536 raw bytes
                    BlockCase{21845, 3, full_blocks_then(3, 3)},      // rows longer than a block
                    BlockCase{760, 560, full_blocks_then(19, 560 * 2281 - 19 * 65535)}));

TEST(PngEncoder, RefusesEmptyImagesAndShortBuffers) {
  const std::vector<std::uint8_t> rgb(12, 0x40);
  EXPECT_TRUE(wf_encode_png_rgb(0, 1, rgb).empty());
  EXPECT_TRUE(wf_encode_png_rgb(1, -1, rgb).empty());
  EXPECT_TRUE(wf_encode_png_rgb(2, 2, std::span(rgb).first(11)).empty());
  EXPECT_TRUE(wf_encode_png_rgb(0x7FFFFFFF, 0x7FFFFFFF, rgb).empty());
  EXPECT_FALSE(wf_encode_png_rgb(2, 2, rgb).empty());
}

TEST(PngWriter, CreatesParentDirectoriesAndWritesTheImage) {
  const std::filesystem::path dir = fresh_dir("dirs");
  const std::string path = dir.generic_string() + "/shots/run1/win.png";
  const std::vector<std::uint8_t> rgb = pattern(40, 30);
  std::string error;
  ASSERT_TRUE(wf_write_png_rgb(path, 40, 30, rgb, error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "shots"));
  const DecodedPng d = decode_stored_png(read_file_bytes(path));
  ASSERT_EQ(d.error, "");
  EXPECT_TRUE(d.rgb == rgb);
}

TEST(PngWriter, ReplacesAnExistingFile) {
  const std::string path = fresh_dir("replace").generic_string() + "/a.png";
  std::string error;
  ASSERT_TRUE(wf_write_png_rgb(path, 64, 64, pattern(64, 64), error));
  ASSERT_TRUE(wf_write_png_rgb(path, 1, 1, std::vector<std::uint8_t>{1, 2, 3}, error));
  const DecodedPng d = decode_stored_png(read_file_bytes(path));
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.rgb, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(PngWriter, ReportsAPathThatCannotBeCreated) {
  const std::filesystem::path dir = fresh_dir("blocked");
  { std::ofstream(dir / "plain.txt") << "not a directory"; }
  const std::string path = dir.generic_string() + "/plain.txt/win.png";
  std::string error;
  EXPECT_FALSE(wf_write_png_rgb(path, 1, 1, std::vector<std::uint8_t>{255, 0, 0}, error));
  EXPECT_EQ(error, "cannot write screenshot " + path);
}

TEST(PngWriter, ReportsAnImageItCannotEncode) {
  const std::string path = fresh_dir("invalid").generic_string() + "/empty.png";
  std::string error;
  EXPECT_FALSE(wf_write_png_rgb(path, 0, 5, {}, error));
  EXPECT_EQ(error, "cannot encode a 0x5 image for screenshot " + path);
  EXPECT_FALSE(std::filesystem::exists(path));
}

#if !defined(_WIN32)
// /dev/full accepts the open and fails every write: a small image fails only when the close
// flushes the buffer, a large one already in the write.
TEST(PngWriter, ReportsAFullDevice) {
  for (const std::int32_t side : {1, 760}) {
    std::string error;
    EXPECT_FALSE(wf_write_png_rgb("/dev/full", side, side, pattern(side, side), error)) << side;
    EXPECT_EQ(error, "cannot write screenshot /dev/full") << side;
  }
}

// An outside decoder reads back the same pixels.
TEST(PngWriter, ImageMagickReadsThePixelsBack) {
  const std::string path = fresh_dir("magick").generic_string() + "/p.png";
  const std::vector<std::uint8_t> rgb = pattern(85, 256);
  std::string error;
  ASSERT_TRUE(wf_write_png_rgb(path, 85, 256, rgb, error));
  std::FILE* pipe = popen(("convert " + path + " -depth 8 RGB:- 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::uint8_t> decoded;
  for (int c; (c = std::fgetc(pipe)) != EOF;) decoded.push_back(static_cast<std::uint8_t>(c));
  ASSERT_EQ(pclose(pipe), 0) << std::string(decoded.begin(), decoded.end());
  EXPECT_TRUE(decoded == rgb);
}
#endif
