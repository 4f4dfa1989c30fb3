#include "kvarcwrap/dispatch.hpp"
#include "kvarcwrap/locate.hpp"

#include "tests/kvarcwrap/container_writer.hpp"
#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvarcwrap {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kExe = ".exe";
constexpr char kPathSeparator = ';';
#else
constexpr const char* kExe = "";
constexpr char kPathSeparator = ':';
#endif

constexpr const char* kNotFound =
    "kvarc-wrap: no kvarc binary found (set KVARC_BIN, put kvarc-bin\n"
    "  beside the app, or install kvarc on PATH).\n"
    "  Source: https://github.com/byteowl/kvarc\n"
    "  Release: https://github.com/byteowl/kvarc/releases\n"
    "  Runtime needs liblz.so.1 (Debian/Ubuntu: liblz1 package).\n";

struct Outcome {
  int rc;
  std::string out;
  std::string err;
};

Outcome dispatch(std::vector<std::string> args) {
  args.insert(args.begin(), "--kvarc");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int rc = main_dispatch(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  return {rc, out, testing::internal::GetCapturedStderr()};
}

// Every run of the fake archiver, each as its argument vector without the program name.
std::vector<std::vector<std::string>> archiver_runs(const fs::path& log) {
  std::vector<std::vector<std::string>> runs;
  const std::string text = kvtest::read_file(log);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::vector<std::string> run;
    std::size_t field = at;
    for (;;) {
      const std::size_t sep = text.find('\x1f', field);
      if (sep == std::string::npos || sep > end) {
        run.push_back(text.substr(field, end - field));
        break;
      }
      run.push_back(text.substr(field, sep - field));
      field = sep + 1;
    }
    runs.push_back(run);
    at = end + 1;
  }
  return runs;
}

class WithFakeArchiver : public kvtest::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    log_ = dir_ / "archiver.log";
    log_env_.emplace("FAKE_KVARC_LOG", log_.string());
  }
  std::vector<std::vector<std::string>> runs() const { return archiver_runs(log_); }
  fs::path log_;
  std::optional<kvtest::ScopedEnv> log_env_;
  kvtest::ScopedEnv bin_{"KVARC_BIN", std::string(FAKE_KVARC)};
  kvtest::ScopedEnv rc_{"FAKE_KVARC_RC", std::nullopt};
  kvtest::ScopedEnv output_{"FAKE_KVARC_OUTPUT", std::nullopt};
};

using Dispatch = WithFakeArchiver;

TEST_F(Dispatch, CreateRunsTheFixedVectorAndReportsTheNewArchive) {
  kvtest::write_file("data.txt", std::string(100, 'd'));
  const Outcome r = dispatch({"create", "data.txt", "out.kvarc", "9", "3"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{
                        {"-c", "-9", "-e", "3", "-y", "data.txt", "out.kvarc"}}));
  const std::string size = std::to_string(fs::file_size("out.kvarc"));
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "created out.kvarc (" + size + " bytes) from data.txt (level 9, ecc 3)\n");
  EXPECT_NE(r.out.find("\ndata.txt" + std::string(32, ' ') +
                       "          100          100          "
                       "112  112.0%    9 BCH\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 entries (1 files)\n"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

TEST_F(Dispatch, CreateDefaultsToLevelSixAndEccFourAndAcceptsADirectory) {
  fs::create_directories("tree/sub");
  kvtest::write_file("tree/sub/a", "abc");
  const Outcome r = dispatch({"create", "tree", "t.kvarc"});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(runs(), (std::vector<std::vector<std::string>>{
                        {"-c", "-6", "-e", "4", "-y", "tree", "t.kvarc"}}));
  EXPECT_NE(r.out.find("(level 6, ecc 4)\n"), std::string::npos);
  EXPECT_NE(r.out.find("3 entries (1 files)\n"), std::string::npos) << r.out;
}

TEST_F(Dispatch, ListTestAndExtractRunTheirVectorsAndReportSuccess) {
  fs::create_directories("tree");
  kvtest::write_file("tree/a.txt", "alpha");
  ASSERT_EQ(dispatch({"create", "tree", "a.kvarc"}).rc, 0);

  const Outcome list = dispatch({"list", "a.kvarc"});
  EXPECT_EQ(list.rc, 0) << list.err;
  EXPECT_EQ(list.out, "tree\ntree/a.txt\n");
  const Outcome test = dispatch({"test", "a.kvarc"});
  EXPECT_EQ(test.rc, 0) << test.err;
  EXPECT_EQ(test.out, "test OK: a.kvarc\n");
  const Outcome extract = dispatch({"extract", "a.kvarc", "dest"});
  EXPECT_EQ(extract.rc, 0) << extract.err;
  EXPECT_EQ(extract.out, "extracted a.kvarc -> dest\n");
  EXPECT_EQ(kvtest::read_file("dest/tree/a.txt"), "alpha");

  const auto all = runs();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1], (std::vector<std::string>{"-l", "a.kvarc"}));
  EXPECT_EQ(all[2], (std::vector<std::string>{"-t", "a.kvarc"}));
  EXPECT_EQ(all[3], (std::vector<std::string>{"-d", "-y", "a.kvarc", "dest"}));
}

TEST_F(Dispatch, AFailingArchiverStatusIsPassedThroughWithoutSuccessLines) {
  kvtest::write_file("src", "x");
  const kvtest::ScopedEnv failing("FAKE_KVARC_RC", "5");
  const std::vector<std::vector<std::string>> commands = {{"create", "src", "o.kvarc"},
                                                          {"list", "o.kvarc"},
                                                          {"test", "o.kvarc"},
                                                          {"extract", "o.kvarc", "d"}};
  for (const auto& command : commands) {
    const Outcome r = dispatch(command);
    EXPECT_EQ(r.rc, 5) << command[0];
    EXPECT_EQ(r.out, "") << command[0];
  }
  EXPECT_EQ(runs().size(), commands.size());
}

TEST_F(Dispatch, AnArchiveWithoutTheMagicAfterCreateGivesThree) {
  kvtest::write_file("src", "x");
  for (const char* broken : {"bad-magic", "v4", "short", "none"}) {
    const kvtest::ScopedEnv output("FAKE_KVARC_OUTPUT", std::string(broken));
    std::error_code ec;
    fs::remove("o.kvarc", ec);
    const Outcome r = dispatch({"create", "src", "o.kvarc"});
    EXPECT_EQ(r.rc, 3) << broken;
    EXPECT_EQ(r.err, "kvarc-wrap: o.kvarc lacks KVAR v5 magic after create\n") << broken;
    EXPECT_EQ(r.out, "") << broken;
  }
}

TEST_F(Dispatch, CreateChecksLevelAndSourceBeforeLookingForTheArchiver) {
  const kvtest::ScopedEnv no_bin("KVARC_BIN", std::nullopt);
  const Outcome missing = dispatch({"create", "missing", "o.kvarc"});
  EXPECT_EQ(missing.rc, 2);
  EXPECT_EQ(missing.err, "kvarc-wrap: create source missing does not exist\n");
  const Outcome level = dispatch({"create", "missing", "o.kvarc", "10"});
  EXPECT_EQ(level.err, "kvarc-wrap: level must be 0-9, ecc 0-7\n");
  EXPECT_FALSE(fs::exists(log_));
}

class Locate : public WithFakeArchiver {
 protected:
  void install(const fs::path& where) {
    if (!where.parent_path().empty()) fs::create_directories(where.parent_path());
    fs::copy_file(FAKE_KVARC, where);
  }
  kvtest::ScopedEnv path_{"PATH", std::string("")};
};

TEST_F(Locate, KvarcBinIsUsedUnchangedWhenItIsExecutable) {
  EXPECT_EQ(find_kvarc(), FAKE_KVARC);
  install(std::string("mine") + kExe);
  const kvtest::ScopedEnv bin("KVARC_BIN", std::string("mine") + kExe);
  EXPECT_EQ(find_kvarc(), std::string("mine") + kExe);
  // A bare name is the file in the current directory, not a program on PATH.
  kvtest::write_file("src", "x");
  EXPECT_EQ(dispatch({"create", "src", "o.kvarc"}).rc, 0);
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(Locate, TheSearchGoesOnPastAnUnusableKvarcBinInItsOrder) {
  const std::string kvarc_bin = std::string("kvarc-bin") + kExe;
  const std::string kvarc = std::string("kvarc") + kExe;
  kvtest::write_file("not-a-program", "");
  fs::permissions("not-a-program", fs::perms::owner_read | fs::perms::owner_write);
#if defined(_WIN32)
  const kvtest::ScopedEnv bin("KVARC_BIN", std::string("missing-program"));
#else
  const kvtest::ScopedEnv bin("KVARC_BIN", std::string("not-a-program"));
#endif
  const std::string path_list = std::string(1, kPathSeparator) + "first" + kPathSeparator +
                                kPathSeparator + "second" + kPathSeparator;
  const kvtest::ScopedEnv path("PATH", path_list);
  EXPECT_EQ(find_kvarc(), "");
  install(fs::path("second") / kvarc);
  EXPECT_EQ(find_kvarc(), "second/" + kvarc);
  install(fs::path("first") / kvarc);
  EXPECT_EQ(find_kvarc(), "first/" + kvarc);
  fs::create_directories(kvarc);  // a directory cannot be the archiver
  EXPECT_EQ(find_kvarc(), "first/" + kvarc);
  fs::remove(kvarc);
  // Programs in the current directory are never the archiver, however they are named.
  install(kvarc);
  install(kvarc_bin);
  EXPECT_EQ(find_kvarc(), "first/" + kvarc);
}

TEST_F(Locate, WithoutAnArchiverTheArchiverCommandsPrintWhereToGetOne) {
  const kvtest::ScopedEnv bin("KVARC_BIN", std::nullopt);
  kvtest::write_file("src", "x");
  const std::vector<std::vector<std::string>> commands = {{"create", "src", "o.kvarc"},
                                                          {"list", "o.kvarc"},
                                                          {"test", "o.kvarc"},
                                                          {"extract", "o.kvarc", "d"},
                                                          {"convert", "src", "o.kvarc"}};
  for (const auto& command : commands) {
    const Outcome r = dispatch(command);
    EXPECT_EQ(r.rc, 2) << command[0];
    EXPECT_EQ(r.err, kNotFound) << command[0];
    EXPECT_EQ(r.out, "") << command[0];
  }
}

}  // namespace
}  // namespace kvarcwrap
