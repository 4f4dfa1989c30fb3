#include "kvarcwrap/convert.hpp"
#include "kvarcwrap/dispatch.hpp"

#include "tests/kvarcwrap/container_writer.hpp"
#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace kvarcwrap {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int rc;
  std::string out;
  std::string err;
};

Outcome convert(const std::string& in, const std::string& out) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int rc = cmd_convert(in, out);
  std::fflush(stdout);
  std::string printed = testing::internal::GetCapturedStdout();
  return {rc, printed, testing::internal::GetCapturedStderr()};
}

class Convert : public kvtest::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    log_env_.emplace("FAKE_KVARC_LOG", (dir_ / "archiver.log").string());
    before_ = kvtest::conversion_dirs();
  }
  void TearDown() override {
    EXPECT_EQ(kvtest::new_conversion_dirs(before_), std::vector<std::string>{});
    InTempDir::TearDown();
  }
  std::string log() const { return kvtest::read_file(dir_ / "archiver.log"); }

  std::optional<kvtest::ScopedEnv> log_env_;
  kvtest::ScopedEnv bin_{"KVARC_BIN", std::string(FAKE_KVARC)};
  kvtest::ScopedEnv rc_{"FAKE_KVARC_RC", std::nullopt};
  std::vector<std::string> before_;
};

TEST_F(Convert, TheInputMustBeARegularFile) {
  fs::create_directories("somedir");
  for (const char* in : {"somedir", "missing.tar"}) {
    const Outcome r = convert(in, "out.kvarc");
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "kvarc-wrap: convert input " + std::string(in) + " is not a file\n");
  }
  EXPECT_FALSE(fs::exists("out.kvarc"));
}

TEST_F(Convert, ExactlyOneSideIsAKvarcFileWhateverTheLetterCase) {
  kvtest::write_file("a.tar", "");
  kvtest::write_file("a.kvarc", "");
  const std::pair<const char*, const char*> cases[] = {
      {"a.tar", "b.tar"}, {"a.kvarc", "b.KVARC"}, {"a.tar", "kvarc"}};
  for (const auto& [in, out] : cases) {
    const Outcome r = convert(in, out);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "kvarc-wrap: convert needs exactly one .kvarc side (got " + std::string(in) +
                         " -> " + out + ")\n");
  }
  EXPECT_EQ(log(), "");
}

TEST_F(Convert, AnOutputWithoutAUsableNameIsRefusedBeforeAnythingIsCreated) {
  kvtest::write_file("a.tar", "");
  for (const char* out : {".kvarc", "..kvarc", "...kvarc", "sub/.KVARC", "sub/...kvarc"}) {
    const Outcome r = convert("a.tar", out);
    EXPECT_EQ(r.rc, 2) << out;
    EXPECT_EQ(r.err, "kvarc-wrap: convert output " + std::string(out) + " has no usable name\n");
  }
  EXPECT_EQ(log(), "");
}

TEST_F(Convert, AnUnsupportedInputIsReportedAndItsDirectoryRemoved) {
  kvtest::write_file("a.rar", "rar");
  const Outcome r = convert("a.rar", "out.kvarc");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err,
            "kvarc-wrap: unsupported convert input a.rar (.tar/.tar.gz/.tgz/.zip/.gz -> .kvarc)\n");
  EXPECT_EQ(log(), "");
}

TEST_F(Convert, AnUnsupportedOutputIsReportedBeforeTheArchiverRuns) {
  kvtest::write_file("a.kvarc", kvtest::container({}));
  const Outcome r = convert("a.kvarc", "b.rar");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(
      r.err,
      "kvarc-wrap: unsupported convert output b.rar (.kvarc -> .tar/.tar.gz/.tgz/.zip/.gz)\n");
  EXPECT_EQ(log(), "");
}

TEST_F(Convert, AKvarcInputIsExtractedIntoTheStageAndAGzOutputNeedsOneFile) {
  kvtest::write_file("two.kvarc", kvtest::container({{"d", 0, 2, 0, 0, 0, ""},
                                                     {"d/a", 0, 0, 1, 1, 1, "a"},
                                                     {"d/b", 0, 0, 1, 1, 1, "b"}}));
  const Outcome r = convert("two.kvarc", "one.gz");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err, "kvarc-wrap: two.kvarc holds 2 files; a .gz output takes exactly one\n");
  const std::string head = "-d\x1f-y\x1ftwo.kvarc\x1f/tmp/kvarc-convert-";
  const std::string run = log();
  ASSERT_EQ(run.size(), head.size() + 6 + 7) << run;
  EXPECT_EQ(run.substr(0, head.size()), head);
  EXPECT_TRUE(std::all_of(run.begin() + head.size(), run.begin() + head.size() + 6,
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
  EXPECT_EQ(run.substr(head.size() + 6), "/stage\n");
  EXPECT_FALSE(fs::exists("one.gz"));
}

TEST_F(Convert, AFailedExtractionGivesTwoWhateverTheArchiverReturned) {
  kvtest::write_file("a.kvarc", kvtest::container({}));
  const kvtest::ScopedEnv failing("FAKE_KVARC_RC", "5");
  EXPECT_EQ(convert("a.kvarc", "b.tar").rc, 2);
}

TEST(RmRf, OnlyAConversionDirectoryItselfIsRemoved) {
  const fs::path keep = "/tmp/kvarcwrap-keep-" + std::to_string(std::random_device{}());
  fs::create_directories(keep / "inner");
  const fs::path conversion = "/tmp/kvarc-convert-" + std::to_string(std::random_device{}());
  fs::create_directories(conversion / "stage" / "deep");
  kvtest::write_file(conversion / "stage" / "deep" / "f", "x");

  rm_rf(keep.string());
  rm_rf("/tmp/kvarc-convert-/../" + keep.filename().string());
  rm_rf("/tmp/kvarc-convert-");
  rm_rf((conversion / ".." / keep.filename()).string());
  EXPECT_TRUE(fs::exists(keep / "inner"));

  rm_rf(conversion.string());
  EXPECT_FALSE(fs::exists(conversion));
  fs::remove_all(keep);
}

}  // namespace
}  // namespace kvarcwrap
