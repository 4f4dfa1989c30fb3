#include "runtime/csv_logger_dirs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

TEST(CsvParentDirs, CreatesEveryLevelOfTheDirectoryPart) {
  const std::filesystem::path root = "csv_dirs_test_out";
  std::filesystem::remove_all(root);
  wf_create_parent_dirs(root.generic_string() + "/a/b/c/file.csv");
  EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "c"));
  EXPECT_FALSE(std::filesystem::exists(root / "a" / "b" / "c" / "file.csv"));
}

TEST(CsvParentDirs, NameWithoutDirectoryCreatesNothing) {
  const std::filesystem::path name = "csv_dirs_test_plain";
  std::filesystem::remove_all(name);
  wf_create_parent_dirs(name.generic_string());
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(CsvParentDirs, BackslashDoesNotSeparate) {
  const std::filesystem::path root = "csv_dirs_test_bs";
  std::filesystem::remove_all(root);
  wf_create_parent_dirs(root.generic_string() + "/x\\y/file.csv");
  EXPECT_TRUE(std::filesystem::is_directory(root));
  EXPECT_FALSE(std::filesystem::exists(root / "x"));
}
