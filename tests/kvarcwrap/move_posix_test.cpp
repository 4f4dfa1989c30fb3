#include "kvarcwrap/fs.hpp"

#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <string>

namespace kvarcwrap {
namespace {

namespace fs = std::filesystem;

// A file-size limit stands in for a full disk: writes past it fail (EFBIG instead of ENOSPC).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

dev_t device_of(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? st.st_dev : 0;
}

// The packed file in /tmp goes to an output in /dev/shm, another file system, as a conversion
// directory's file goes to an output elsewhere.
TEST(MoveIntoPlace, ACopyThatFailsLeavesTheOldOutputAndNoPartialFile) {
  ASSERT_NE(device_of("/tmp"), device_of("/dev/shm"));
  const std::string from = kvtest::unique_temp_path("packed");
  const std::string content(1 << 20, 'n');
  kvtest::write_file(from, content);
  const fs::path out_dir = "/dev/shm/kvarcwrap-out-" + std::to_string(std::random_device{}());
  fs::create_directories(out_dir);
  const std::string to = (out_dir / "out.tar").string();
  kvtest::write_file(to, "old output");

  std::string reason;
  bool moved = true;
  {
    const FileSizeLimit full(64 * 1024);
    moved = move_into_place(from, to, reason);
  }
  EXPECT_FALSE(moved);
  EXPECT_EQ(reason, std::strerror(EFBIG));
  const std::string kept = kvtest::read_file(to);
  EXPECT_TRUE(kept == "old output") << kept.size() << " bytes";
  EXPECT_TRUE(fs::exists(from));
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(out_dir))
      found.push_back(e.path().filename().string());
    return found;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"out.tar"});

  ASSERT_TRUE(move_into_place(from, to, reason)) << reason;
  EXPECT_TRUE(kvtest::read_file(to) == content);
  EXPECT_EQ(names(), std::vector<std::string>{"out.tar"});
  EXPECT_FALSE(fs::exists(from));
  fs::remove_all(out_dir);
}

}  // namespace
}  // namespace kvarcwrap
