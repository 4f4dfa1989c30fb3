#include "kvarcwrap/container.hpp"

#include "tests/kvarcwrap/container_writer.hpp"
#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kvarcwrap {
namespace {

// A file holding `bytes`, open for reading at its start.
struct TempFile {
  std::string path;
  std::FILE* file = nullptr;
  explicit TempFile(const std::string& bytes) : path(kvtest::unique_temp_path("container")) {
    kvtest::write_file(path, bytes);
    file = std::fopen(path.c_str(), "rb");
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::fclose(file);
    std::remove(path.c_str());
  }
};

TEST(Container, EntryHeaderFieldsComeFromTheirOffsetsLittleEndian) {
  kvtest::TestEntry entry{
      "p", 9, 6, 0x0102030405060708ull, 0x1112131415161718ull, 0x2122232425262728ull, ""};
  const std::string raw = kvtest::entry_header(entry);
  ASSERT_EQ(raw.size(), kEntryHeaderSize);
  std::array<std::uint8_t, kEntryHeaderSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(raw[i]);
  bytes[3] = 0xff;  // the unread bytes must not leak into the fields
  bytes[5] = 0xff;
  const EntryHeader h = parse_entry_header(bytes);
  EXPECT_EQ(h.path_length, 1);
  EXPECT_EQ(h.level, 9);
  EXPECT_EQ(h.flags, 6);
  EXPECT_EQ(h.original, 0x0102030405060708ull);
  EXPECT_EQ(h.stored, 0x1112131415161718ull);
  EXPECT_EQ(h.blob, 0x2122232425262728ull);
}

TEST(Container, EntriesAreReadInOrderAndTheirDataSkipped) {
  TempFile f(kvtest::container({{"first", 1, 0, 3, 3, 3, "abc"}, {"second", 2, 2, 0, 0, 0, ""}}));
  unsigned version = 0;
  ASSERT_EQ(read_file_header(f.file, version), FileHeaderStatus::ok);
  Entry e;
  ASSERT_EQ(read_entry(f.file, e), EntryStatus::entry);
  EXPECT_EQ(e.path, "first");
  ASSERT_EQ(read_entry(f.file, e), EntryStatus::entry);
  EXPECT_EQ(e.path, "second");
  EXPECT_EQ(read_entry(f.file, e), EntryStatus::end);
}

TEST(Container, HugeStoredValuesLeaveTheFileAtItsEndInsteadOfSeekingBack) {
  // Read as a signed offset, 2^64 - 100 would seek back onto this very header forever.
  for (const std::uint64_t stored : {~0ull - 99, 1ull << 63, (1ull << 63) - 1, 1ull << 50}) {
    kvtest::TestEntry entry{"loop", 0, 0, 1, stored, 1, "x"};
    TempFile f(kvtest::container({entry}) + kvtest::entry_bytes({"next", 0, 0, 0, 0, 0, ""}));
    unsigned version = 0;
    ASSERT_EQ(read_file_header(f.file, version), FileHeaderStatus::ok);
    Entry e;
    ASSERT_EQ(read_entry(f.file, e), EntryStatus::entry) << stored;
    EXPECT_EQ(e.header.stored, stored);
    EXPECT_EQ(read_entry(f.file, e), EntryStatus::end) << stored;
  }
}

TEST(Container, SkipForwardStopsExactlyAtTheTarget) {
  TempFile f("0123456789");
  ASSERT_TRUE(skip_forward(f.file, 3));
  EXPECT_EQ(std::fgetc(f.file), '3');
  ASSERT_TRUE(skip_forward(f.file, 6));
  EXPECT_EQ(std::fgetc(f.file), EOF);
}

TEST(Container, FileHeaderChecksMagicThenVersion) {
  struct Case {
    std::string bytes;
    FileHeaderStatus status;
  } cases[] = {
      {kvtest::file_header(), FileHeaderStatus::ok},
      {kvtest::file_header(4), FileHeaderStatus::bad_version},
      {kvtest::file_header().substr(0, 15), FileHeaderStatus::bad_magic},
      {"KVAX" + kvtest::file_header().substr(4), FileHeaderStatus::bad_magic},
      {"", FileHeaderStatus::bad_magic},
  };
  for (const Case& c : cases) {
    TempFile f(c.bytes);
    unsigned version = 0;
    EXPECT_EQ(read_file_header(f.file, version), c.status) << c.bytes.size();
  }
}

}  // namespace
}  // namespace kvarcwrap
