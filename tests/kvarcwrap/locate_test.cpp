#include "kvarcwrap/run.hpp"

#include "tests/kvarcwrap/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvarcwrap {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif

// What may stand beside the program under the archiver's names.
enum class Beside { nothing, program, both, directory };
// Where the lookup must end up.
enum class Found { none, beside, beside_bin, path_entry };

struct LocateCase {
  const char* name;
  Beside beside;
  bool in_current_dir;
  bool in_path_entry;
  Found expected;
};

// The archiver that ships beside byteowl wins over PATH; the current directory, where an
// extracted archive may have left a program, is never searched.
constexpr LocateCase kCases[] = {
    {"nothing anywhere", Beside::nothing, false, false, Found::none},
    {"only beside the program", Beside::program, false, false, Found::beside},
    {"kvarc-bin and kvarc beside the program", Beside::both, false, false, Found::beside_bin},
    {"a directory of that name beside the program", Beside::directory, false, false, Found::none},
    {"beside the program and on PATH", Beside::program, false, true, Found::beside},
    {"beside the program and in the current directory", Beside::program, true, false,
     Found::beside},
    {"only in the current directory", Beside::nothing, true, false, Found::none},
    {"in the current directory and on PATH", Beside::nothing, true, true, Found::path_entry},
    {"on PATH only", Beside::nothing, false, true, Found::path_entry},
};

// A copy of the lookup's printer in a directory of its own (with a space in its name), started
// from another directory, so that neither the current directory nor the build tree holds an
// archiver unless a case puts one there.
class LocateBesideExecutable : public kvtest::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    program_dir_ = dir_ / "own dir";
    path_dir_ = dir_ / "on path";
    work_dir_ = dir_ / "work";
    for (const fs::path& d : {program_dir_, path_dir_, work_dir_}) fs::create_directories(d);
    program_ = program_dir_ / (std::string("locate_print") + kExe);
    fs::copy_file(LOCATE_PRINT, program_);
    fs::current_path(work_dir_);
  }

  // The two lines the printer wrote: what find_kvarc found, and its own directory.
  std::vector<std::string> run_printer() {
    const fs::path out = dir_ / "found.txt";
    EXPECT_EQ(run_argv({program_.string(), out.string()}), 0);
    const std::string text = kvtest::read_file(out);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  fs::path program_dir_, path_dir_, work_dir_, program_;
  kvtest::ScopedEnv bin_{"KVARC_BIN", std::nullopt};
};

TEST_F(LocateBesideExecutable, ExecutableDirIsTheDirectoryOfTheRunningProgram) {
  const std::vector<std::string> lines = run_printer();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(fs::equivalent(lines[1], program_dir_)) << lines[1];
  EXPECT_NE(lines[1].back(), '/');
  EXPECT_NE(lines[1].back(), '\\');
}

TEST_F(LocateBesideExecutable, TheArchiverIsFoundBesideTheProgramAndNeverInTheCurrentDir) {
  const std::string kvarc = std::string("kvarc") + kExe;
  const std::string kvarc_bin = std::string("kvarc-bin") + kExe;
  for (const LocateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    for (const fs::path& d : {program_dir_, path_dir_, work_dir_})
      for (const std::string& name : {kvarc, kvarc_bin}) fs::remove_all(d / name, ec);
    if (c.beside == Beside::program || c.beside == Beside::both)
      fs::copy_file(FAKE_KVARC, program_dir_ / kvarc);
    if (c.beside == Beside::both) fs::copy_file(FAKE_KVARC, program_dir_ / kvarc_bin);
    if (c.beside == Beside::directory) fs::create_directories(program_dir_ / kvarc);
    if (c.in_current_dir)
      for (const std::string& name : {kvarc, kvarc_bin})
        fs::copy_file(FAKE_KVARC, work_dir_ / name);
    if (c.in_path_entry) fs::copy_file(FAKE_KVARC, path_dir_ / kvarc);
    const kvtest::ScopedEnv path("PATH", path_dir_.string());

    const std::vector<std::string> lines = run_printer();
    ASSERT_EQ(lines.size(), 2u);
    const std::string& found = lines[0];
    switch (c.expected) {
      case Found::none:
        EXPECT_EQ(found, "");
        break;
      case Found::path_entry:
        EXPECT_EQ(found, (path_dir_.string() + "/") + kvarc);
        break;
      case Found::beside:
      case Found::beside_bin: {
        const std::string& name = c.expected == Found::beside ? kvarc : kvarc_bin;
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(fs::path(found).filename().string(), name);
        EXPECT_TRUE(fs::equivalent(found, program_dir_ / name)) << found;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace kvarcwrap
