// The files an interruption removes, held by many threads at once.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvarc/interrupt.hpp"
#include "tests/kvarc/support.hpp"

namespace {

namespace sfs = std::filesystem;

bool make_file(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// Threads hold and give back names far more often than there are places to hold them, all at
// once: every place must come back, so that a file held afterwards is still removed. Run in a
// child, which the interruption ends.
TEST(Interrupt, EveryNameGivenBackUnderConcurrentUse) {
  kvtest::Scratch scratch;
  const std::string dir = scratch.root().string();
  const std::string last = dir + "/last";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A lost place once made the next hold wait for ever: the alarm ends that.
    alarm(60);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&dir, t] {
        for (int i = 0; i < 4000; ++i) {
          const std::string path = dir + "/t" + std::to_string(t) + "-" + std::to_string(i);
          kvarc::create_removed_on_interrupt(path, [] { return true; });
          kvarc::forget_on_interrupt(path);
        }
      });
    for (std::thread& t : threads) t.join();
    const bool made = kvarc::create_removed_on_interrupt(last, [&] { return make_file(last); });
    if (!made) _exit(3);
    std::raise(SIGINT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_FALSE(sfs::exists(last));
}

// A name given back is no longer removed, and the other names held stay held.
TEST(Interrupt, RemovesWhatIsHeldAndNothingGivenBack) {
  kvtest::Scratch scratch;
  const std::string dir = scratch.root().string();
  const std::string kept = dir + "/kept", held = dir + "/held", other = dir + "/other";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);
    for (const std::string& p : {kept, held, other})
      if (!kvarc::create_removed_on_interrupt(p, [&] { return make_file(p); })) _exit(3);
    kvarc::forget_on_interrupt(kept);
    // A name already taken is not held: its file is someone else's.
    if (kvarc::create_removed_on_interrupt(kept, [&] { return make_file(kept); })) _exit(4);
    std::raise(SIGINT);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_TRUE(sfs::exists(kept));
  EXPECT_FALSE(sfs::exists(held));
  EXPECT_FALSE(sfs::exists(other));
}

}  // namespace
