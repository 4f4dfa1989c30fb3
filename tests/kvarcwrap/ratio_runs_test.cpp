// byteowl's ratio report on an archive that the real archiver wrote with runs of small files:
// each entry's line gives the bytes that belong to that entry, so the blobs of a run add up to
// its lzip member and the totals to the archive.

#include "kvarcwrap/ratio.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "kvarc/kvarc.hpp"
#include "kvarc/reader.hpp"
#include "tests/kvarcwrap/test_support.hpp"

namespace {

// Text whose files share words, as the files of a tree do.
std::string text(std::size_t n, unsigned seed) {
  static const char* const kWords[] = {"ratio ", "report ", "run ", "entry\n", "blob "};
  std::string out;
  for (unsigned i = seed; out.size() < n; i = i * 7 + 3) out += kWords[i % 5];
  out.resize(n);
  return out;
}

std::string numbered(unsigned i) {
  std::string name = "f";
  name += std::to_string(i);
  return name;
}

TEST(RatioOnRuns, EveryEntryOfARunReportsItsOwnBytesAndTheTotalsAddUp) {
  const std::string dir = kvtest::unique_temp_path("runs");
  kvtest::fs::create_directories(kvtest::fs::path(dir) / "tree");
  for (unsigned i = 0; i < 12; ++i)
    kvtest::write_file(kvtest::fs::path(dir) / "tree" / numbered(i + 10), text(500 + 300 * i, i));
  const std::string archive = dir + "/a.kvarc";
  std::ostringstream out, err;
  ASSERT_EQ(kvarc::run({"-c", "-6", "-e", "2", dir + "/tree", archive}, out, err), 0) << err.str();

  // What the archive holds, from the archiver's own reader: the run and its member's size,
  // which the last entry's trailer ends with.
  kvarc::ArchiveReader reader(archive);
  std::vector<kvarc::EntryRecord> records;
  while (auto r = reader.next()) records.push_back(*r);
  std::uint64_t run_blobs = 0, stored = 0, headers = 0;
  std::size_t in_run = 0;
  for (const auto& r : records) {
    in_run += r.header.in_run;
    if (r.header.in_run) run_blobs += r.header.blob;
    stored += r.header.stored;
    headers += 80 + r.path.size();
  }
  ASSERT_EQ(in_run, 12u);
  const kvarc::EntryRecord& last = records.back();
  ASSERT_FALSE(last.header.run_continues);
  std::vector<std::uint8_t> size_field(8);
  kvarc::read_exactly(reader.file(), last.data_offset + last.header.blob - 8, size_field);
  std::uint64_t member = 0;
  for (int i = 7; i >= 0; --i) member = member << 8 | size_field[std::size_t(i)];
  EXPECT_EQ(run_blobs, member);

  const std::string out_path = kvtest::unique_temp_path("out");
  std::FILE* report = std::fopen(out_path.c_str(), "wb");
  std::FILE* report_err = std::fopen(kvtest::unique_temp_path("err").c_str(), "wb");
  EXPECT_EQ(kvarcwrap::ratio_report(archive, report, report_err), 0);
  std::fclose(report);
  std::fclose(report_err);
  const std::string lines = kvtest::read_file(out_path);
  for (const auto& r : records) {
    if (r.header.type != kvarc::EntryType::file) continue;
    char expected[128];
    std::snprintf(expected, sizeof expected, " %12llu %12llu %12llu ", static_cast<unsigned long long>(r.header.original),
                  static_cast<unsigned long long>(r.header.blob), static_cast<unsigned long long>(r.header.stored));
    std::string line = r.path;
    line.append(40 - r.path.size(), ' ');
    line += expected;
    EXPECT_NE(lines.find(line), std::string::npos) << r.path << lines;
  }
  const std::uint64_t size = kvtest::fs::file_size(archive);
  EXPECT_EQ(16 + headers + stored + 80, size);
  std::string totals = "stored ";
  totals += std::to_string(stored);
  totals += ", archive file ";
  totals += std::to_string(size);
  EXPECT_NE(lines.find(totals), std::string::npos) << lines;
  std::error_code ignored;
  kvtest::fs::remove_all(dir, ignored);
}

} // namespace
