// byteowl's ratio reader on archives the archiver itself writes, at every layout it writes:
// every entry is found with its path and size, the reader stops at the end record, and the
// report counts the whole file (the recovery record after the end record included).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "kvarcwrap/container.hpp"
#include "kvarcwrap/ratio.hpp"
#include "kvarcwrap/run.hpp"

namespace {

namespace sfs = std::filesystem;

TEST(RatioOfKvarcArchives, EveryLayoutIsReadEntryByEntryAndCountedWhole) {
  std::random_device seed;
  const sfs::path root =
      sfs::temp_directory_path() / std::string("ratio-kvarc-").append(std::to_string(seed()));
  sfs::create_directories(root / "tree" / "sub");
  std::mt19937 rng(5);
  std::map<std::string, std::uint64_t> files;  // stored path, size
  for (int i = 0; i < 12; ++i) {
    const std::string name = std::string(i % 3 ? "sub/" : "").append("f").append(std::to_string(i));
    std::ofstream out(root / "tree" / name, std::ios::binary);
    for (int k = 0; k < 3000 * i; ++k) out.put(char(rng() % 7 ? 'a' + rng() % 4 : rng()));
    files["tree/" + name] = std::uint64_t(3000 * i);
  }
  std::ofstream(root / "tree" / "empty").close();
  files["tree/empty"] = 0;
  for (const char* parity : {"0", "1", "4", "7"}) {
    const std::string archive = (root / "a.kvarc").string();
    ASSERT_EQ(kvarcwrap::run_argv(
                  {KVARC_BIN, "-c", "-6", "-e", parity, "-y", (root / "tree").string(), archive}),
              0);
    std::FILE* file = std::fopen(archive.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    unsigned version = 0;
    EXPECT_EQ(kvarcwrap::read_file_header(file, version), kvarcwrap::FileHeaderStatus::ok);
    std::map<std::string, std::uint64_t> found;
    std::size_t directories = 0;
    kvarcwrap::Entry entry;
    kvarcwrap::EntryStatus status;
    while ((status = kvarcwrap::read_entry(file, entry)) == kvarcwrap::EntryStatus::entry) {
      EXPECT_LE(entry.header.blob, entry.header.stored) << entry.path;
      if (entry.header.flags & kvarcwrap::kFlagDirectory)
        ++directories;
      else
        found[entry.path] = entry.header.original;
    }
    std::fclose(file);
    EXPECT_EQ(status, kvarcwrap::EntryStatus::end) << parity;
    EXPECT_EQ(found, files) << parity;
    EXPECT_EQ(directories, 2u) << parity;
    const std::string report_path = (root / "report.txt").string();
    std::FILE* report = std::fopen(report_path.c_str(), "wb");
    EXPECT_EQ(kvarcwrap::ratio_report(archive, report, report), 0) << parity;
    std::fclose(report);
    std::ifstream in(report_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string total = std::string("archive file ")
                                  .append(std::to_string(sfs::file_size(archive)))
                                  .append(" bytes");
    EXPECT_NE(text.find(total), std::string::npos) << text;
  }
  std::error_code ignored;
  sfs::remove_all(root, ignored);
}

}  // namespace
