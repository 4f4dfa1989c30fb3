// byteowl's ratio reader on archives the archiver itself writes, at every layout it writes:
// every entry is found with kvarc's own sizes, the reader stops at the end record, and the
// report counts the whole file (the recovery record after the end record included).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "kvarc/kvarc.hpp"
#include "kvarc/reader.hpp"
#include "kvarcwrap/container.hpp"
#include "kvarcwrap/ratio.hpp"

namespace {

namespace sfs = std::filesystem;

TEST(RatioOfKvarcArchives, EveryLayoutIsReadEntryByEntryAndCountedWhole) {
  std::random_device seed;
  const sfs::path root = sfs::temp_directory_path() / std::string("ratio-kvarc-").append(std::to_string(seed()));
  sfs::create_directories(root / "tree" / "sub");
  std::mt19937 rng(5);
  for (int i = 0; i < 12; ++i) {
    std::ofstream out(root / "tree" / (i % 3 ? "sub" : ".") / std::string("f").append(std::to_string(i)), std::ios::binary);
    for (int k = 0; k < 3000 * i; ++k) out.put(char(rng() % 7 ? 'a' + rng() % 4 : rng()));
  }
  std::ofstream(root / "tree" / "empty").close();
  for (const char* parity : {"0", "1", "4", "7"}) {
    const std::string archive = (root / "a.kvarc").string();
    std::ostringstream out, err;
    ASSERT_EQ(kvarc::run({"-c", "-6", "-e", parity, "-y", (root / "tree").string(), archive}, out, err), 0) << err.str();
    std::vector<kvarc::EntryRecord> expected;
    kvarc::ArchiveReader reader(archive);
    while (auto r = reader.next()) expected.push_back(*r);
    std::FILE* file = std::fopen(archive.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned version = 0;
    EXPECT_EQ(kvarcwrap::read_file_header(file, version), kvarcwrap::FileHeaderStatus::ok);
    std::size_t found = 0;
    kvarcwrap::Entry entry;
    kvarcwrap::EntryStatus status;
    while ((status = kvarcwrap::read_entry(file, entry)) == kvarcwrap::EntryStatus::entry) {
      ASSERT_LT(found, expected.size()) << parity;
      const kvarc::EntryRecord& want = expected[found++];
      EXPECT_EQ(entry.path, want.path) << parity;
      EXPECT_EQ(entry.header.original, want.header.original) << want.path;
      EXPECT_EQ(entry.header.stored, want.header.stored) << want.path;
      EXPECT_EQ(entry.header.blob, want.header.blob) << want.path;
    }
    std::fclose(file);
    EXPECT_EQ(status, kvarcwrap::EntryStatus::end) << parity;
    EXPECT_EQ(found, expected.size()) << parity;
    const std::string report_path = (root / "report.txt").string();
    std::FILE* report = std::fopen(report_path.c_str(), "wb");
    EXPECT_EQ(kvarcwrap::ratio_report(archive, report, report), 0) << parity;
    std::fclose(report);
    std::ifstream in(report_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string total = std::string("archive file ").append(std::to_string(sfs::file_size(archive))).append(" bytes");
    EXPECT_NE(text.find(total), std::string::npos) << text;
  }
  std::error_code ignored;
  sfs::remove_all(root, ignored);
}

} // namespace
