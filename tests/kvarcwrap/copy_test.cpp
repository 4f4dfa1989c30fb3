/*
 * Checks copy_into_place by its result, its reason text and the exact set of names in the output
 * directory. Each test works below the fixture's temporary directory and puts its target in "out",
 * so a leftover temporary file shows up as an extra name.
 */
#include "kvarcwrap/fs.hpp"

#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvarcwrap {
namespace {

namespace fs = std::filesystem;

class CopyIntoPlace : public kvtest::InTempDir {
 protected:
  // Sorted because directory_iterator gives no fixed order, so the tests can compare whole lists.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_ / "out"))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

// The copy is what a move to another file system or drive falls back to.
TEST_F(CopyIntoPlace, TheOutputIsReplacedWholeAndNothingStaysBesideIt) {
  // 307200 bytes against the ten of the old output, so neither a partial copy nor the old content
  // can pass.
  const std::string content(300 * 1024, 'n');
  kvtest::write_file("packed", content);
  fs::create_directories("out");
  kvtest::write_file("out/out.tar", "old output");
  std::string reason;
  ASSERT_TRUE(copy_into_place("packed", "out/out.tar", reason)) << reason;
  // Compared inside EXPECT_TRUE so that a failure does not print both long strings.
  EXPECT_TRUE(kvtest::read_file("out/out.tar") == content);
  EXPECT_EQ(names(), std::vector<std::string>{"out.tar"});
}

TEST_F(CopyIntoPlace, AFileLeftUnderTheTemporaryNameIsNeitherUsedNorOverwritten) {
  kvtest::write_file("packed", "new");
  fs::create_directories("out");
  kvtest::write_file("out/out.tar.kvarc-tmp", "someone's file");
  std::string reason;
  ASSERT_TRUE(copy_into_place("packed", "out/out.tar", reason)) << reason;
  EXPECT_EQ(kvtest::read_file("out/out.tar"), "new");
  EXPECT_EQ(kvtest::read_file("out/out.tar.kvarc-tmp"), "someone's file");
  EXPECT_EQ(names(), (std::vector<std::string>{"out.tar", "out.tar.kvarc-tmp"}));
}

TEST_F(CopyIntoPlace, AnUnreadableSourceLeavesTheOutputAndSaysWhy) {
  fs::create_directories("out");
  kvtest::write_file("out/out.tar", "old output");
  std::string reason;
  EXPECT_FALSE(copy_into_place("missing", "out/out.tar", reason));
  // This is the system's text for a missing file, so the reason has to be taken from the failed
  // open before another call changes it.
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(kvtest::read_file("out/out.tar"), "old output");
  EXPECT_EQ(names(), std::vector<std::string>{"out.tar"});
}

}  // namespace
}  // namespace kvarcwrap
