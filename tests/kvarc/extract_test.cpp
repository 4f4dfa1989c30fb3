// Extraction in process: which names Windows would read as something else, what an existing
// name may be before it is replaced, and what -y may touch.

#include <gtest/gtest.h>

#include <cstdlib>

#include "kvarc/paths.hpp"
#include "tests/kvarc/support.hpp"

namespace {

using kvtest::kvarc_run;
using kvtest::Scratch;
namespace sfs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Paths, WindowsDevicesInEveryFormAreRefusedThere) {
  struct Case {
    const char* component;
    bool device;
  };
  const Case cases[] = {
      {"CONIN$", true},   {"conout$", true},      {"CLOCK$", true},      {"COM0", true},
      {"LPT0", true},     {"COM\xc2\xb9", true},  {"lpt\xc2\xb3", true}, {"COM\xc2\xb2.txt", true},
      {"CON .txt", true}, {"nul  .tar.gz", true}, {"AUX", true},         {"COM10", false},
      {"CONSOLE", false}, {"COM\xc2\xb4", false}, {"xCON", false},       {"CLOCK", false},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("top/") + c.component;
    EXPECT_EQ(kvarc::check_entry_path(path, true) == "Windows device name", c.device)
        << c.component;
    EXPECT_EQ(kvarc::check_entry_path(path, false), "") << c.component;
  }
}

TEST(Paths, NamesThatAreNotUtf8AreRefusedOnWindows) {
  const char* bad[] = {"caf\xe9",          "a/\xc0\xaf",  "\xed\xa0\x80",
                       "\xf5\x80\x80\x80", "cut\xe2\x82", "\x80"};
  for (const char* name : bad) {
    EXPECT_EQ(kvarc::check_entry_path(name, true), "name not valid UTF-8") << name;
    EXPECT_EQ(kvarc::check_entry_path(name, false), "") << name;
  }
  for (const char* name : {"caf\xc3\xa9", "\xf0\x9f\x98\x80", "\xe2\x98\x83 snow"})
    EXPECT_EQ(kvarc::check_entry_path(name, true), "") << name;
}

// A FIFO or a directory where a file goes is refused whatever -y says; nothing waits on the
// FIFO and nothing replaces it.
TEST(Existing, OnlyARegularFileOrALinkIsReplaced) {
  Scratch s;
  kvtest::write_bytes(s / "h.kvarc", kvtest::hand_archive({{"fifo", kvtest::mixed_bytes(100, 1)},
                                                           {"dir", kvtest::mixed_bytes(100, 2)},
                                                           {"file", kvtest::mixed_bytes(100, 3)}}));
  sfs::create_directories(s / "dest" / "dir");
  kvtest::write_bytes(s / "dest" / "file", kvtest::random_bytes(5, 1));
  const bool fifo = !kvarc::fs::kWindowsNames;
  if (fifo) {
    ASSERT_EQ(std::system(("mkfifo '" + kvtest::utf8(s / "dest" / "fifo") + "'").c_str()), 0);
  }
  for (const bool yes : {false, true}) {
    std::vector<std::string> args = {"-d", kvtest::utf8(s / "h.kvarc"), kvtest::utf8(s / "dest")};
    if (yes) args.insert(args.begin() + 1, "-y");
    const auto r = kvarc_run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contains(r.err, "dest/fifo: exists and is not a regular file\n"), fifo) << r.err;
    EXPECT_TRUE(contains(r.err, "dest/dir: exists and is a directory\n")) << r.err;
    EXPECT_EQ(contains(r.err, "dest/file: exists (use -y to overwrite)"), !yes) << r.err;
  }
  EXPECT_EQ(sfs::is_fifo(s / "dest" / "fifo"), fifo);
  EXPECT_TRUE(sfs::is_directory(s / "dest" / "dir"));
  EXPECT_EQ(kvtest::read_bytes(s / "dest" / "file"), kvtest::mixed_bytes(100, 3));
}

// -y replaces a name by renaming: what a hard link in the destination shares with a file
// outside keeps its content and its read-only attribute.
TEST(Existing, YesNeverChangesAFileOutsideThroughAHardLink) {
  Scratch s;
  sfs::create_directories(s / "outside");
  sfs::create_directories(s / "dest");
  kvtest::write_bytes(s / "outside" / "victim", kvtest::random_bytes(7, 1));
  sfs::permissions(s / "outside" / "victim", sfs::perms::owner_read);
  sfs::create_hard_link(s / "outside" / "victim", s / "dest" / "x");
  kvtest::write_bytes(s / "h.kvarc", kvtest::hand_archive({{"x", kvtest::mixed_bytes(100, 3)}}));
  kvarc_run({"-d", "-y", kvtest::utf8(s / "h.kvarc"), kvtest::utf8(s / "dest")});
  EXPECT_EQ(kvtest::read_bytes(s / "outside" / "victim"), kvtest::random_bytes(7, 1));
  EXPECT_EQ(kvarc::fs::status(kvtest::utf8(s / "outside" / "victim"))->mode & 0222, 0u);
  EXPECT_EQ(kvtest::names_below(s / "dest"), std::vector<std::string>{"x"});
}

// A read-only file of the destination itself is replaced with -y, and keeps no temporary name.
TEST(Existing, YesReplacesAReadOnlyFile) {
  Scratch s;
  sfs::create_directories(s / "dest");
  kvtest::write_bytes(s / "dest" / "x", kvtest::random_bytes(7, 1));
  sfs::permissions(s / "dest" / "x", sfs::perms::owner_read);
  kvtest::write_bytes(s / "h.kvarc", kvtest::hand_archive({{"x", kvtest::mixed_bytes(100, 3)}}));
  const auto r = kvarc_run({"-d", "-y", kvtest::utf8(s / "h.kvarc"), kvtest::utf8(s / "dest")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(kvtest::read_bytes(s / "dest" / "x"), kvtest::mixed_bytes(100, 3));
  EXPECT_EQ(kvtest::names_below(s / "dest"), std::vector<std::string>{"x"});
}

}  // namespace
