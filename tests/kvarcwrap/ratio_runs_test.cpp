// byteowl's ratio report on an archive that kvarc wrote with a run of small files (a fixture
// kept beside this test): each entry's line gives the bytes that belong to that entry, so the
// blobs of the run add up to its one lzip member, and the totals to the archive.

#include "kvarcwrap/ratio.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/kvarcwrap/test_support.hpp"

namespace {

std::uint64_t little_endian(const std::string& bytes, std::size_t at, int n) {
  std::uint64_t value = 0;
  for (int i = n; i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
  return value;
}

struct Entry {
  std::string path;
  std::uint64_t original, stored, blob;
  bool in_run, run_continues;
  std::uint64_t blob_at;
};

// The entries as the container lays them out: an 80-byte header, the path, the stored bytes.
std::vector<Entry> entries_of(const std::string& archive) {
  std::vector<Entry> entries;
  for (std::size_t at = 16; at + 80 <= archive.size();) {
    const std::size_t length = std::size_t(little_endian(archive, at, 2));
    if (length == 0) break;
    Entry e{archive.substr(at + 80, length),
            little_endian(archive, at + 6, 8),
            little_endian(archive, at + 14, 8),
            little_endian(archive, at + 22, 8),
            (archive[at + 54] & 0x02) != 0,
            archive[at + 55] == 1,
            at + 80 + length};
    at = std::size_t(e.blob_at + e.stored);
    entries.push_back(e);
  }
  return entries;
}

TEST(RatioOnRuns, EveryEntryOfARunReportsItsOwnBytesAndTheTotalsAddUp) {
  const std::string archive_path = "fixtures/runs.kvarc";
  const std::string archive = kvtest::read_file(archive_path);
  const std::vector<Entry> entries = entries_of(archive);
  std::uint64_t run_blobs = 0, stored = 0, headers = 0;
  std::size_t in_run = 0;
  const Entry* last = nullptr;
  for (const Entry& e : entries) {
    if (e.in_run) {
      ++in_run;
      run_blobs += e.blob;
      last = &e;
    }
    stored += e.stored;
    headers += 80 + e.path.size();
  }
  ASSERT_EQ(in_run, 12u);
  ASSERT_FALSE(last->run_continues);
  // The last entry of the run ends with the member's trailer, whose last 8 bytes are the size
  // of the whole member: the blobs of the run are that member, cut where each file ends.
  EXPECT_EQ(little_endian(archive, std::size_t(last->blob_at + last->blob - 8), 8), run_blobs);
  EXPECT_EQ(16 + headers + stored + 80, archive.size());

  const std::string out_path = kvtest::unique_temp_path("out");
  const std::string err_path = kvtest::unique_temp_path("err");
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  std::FILE* err = std::fopen(err_path.c_str(), "wb");
  EXPECT_EQ(kvarcwrap::ratio_report(archive_path, out, err), 0);
  std::fclose(out);
  std::fclose(err);
  const std::string lines = kvtest::read_file(out_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  for (const Entry& e : entries) {
    char sizes[64];
    std::snprintf(
        sizes, sizeof sizes, " %12llu %12llu %12llu ", static_cast<unsigned long long>(e.original),
        static_cast<unsigned long long>(e.blob), static_cast<unsigned long long>(e.stored));
    std::string line = e.path;
    line.append(40 - e.path.size(), ' ');
    line += sizes;
    EXPECT_NE(lines.find(line), std::string::npos) << e.path << "\n" << lines;
  }
  std::string totals = "stored ";
  totals += std::to_string(stored);
  totals += ", archive file ";
  totals += std::to_string(archive.size());
  EXPECT_NE(lines.find(totals), std::string::npos) << lines;
}

}  // namespace
