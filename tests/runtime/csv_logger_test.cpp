#include "runtime/csv_logger.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

std::filesystem::path fresh_dir(const std::string& name) {
  const std::filesystem::path dir = "csv_test_out_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Lines as the C runtime reads them back in text mode, line ends removed.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_raw(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A row's fields after the timestamp, which must look like 2024-05-01T09:30:00Z.
std::string after_timestamp(const std::string& row) {
  const std::string_view shape = "dddd-dd-ddTdd:dd:ddZ,";
  if (row.size() < shape.size()) return "bad: " + row;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(row[i])) != 0
                                    : row[i] == shape[i];
    if (!ok) return "bad: " + row;
  }
  return row.substr(shape.size());
}

}  // namespace

TEST(CsvLogger, HeaderNamesTheColumnsInOrder) {
  WfCsvLogger logger;
  EXPECT_EQ(logger.header(), "timestamp,app,event");
  logger.columns = {"bytes", "rate"};
  EXPECT_EQ(logger.header(), "timestamp,app,event,bytes,rate");
}

TEST(CsvLogger, NewFileInNewDirectoriesGetsHeaderAndRows) {
  const std::string path = fresh_dir("new").generic_string() + "/out/run1/log.csv";
  WfCsvLogger logger;
  std::string error;
  ASSERT_TRUE(logger.open(path, "byteowl", {"bytes", "rate"}, error)) << error;
  logger.log({"10", "2.5"}, "sample");
  logger.log({"7"}, "sample");
  logger.log({"1", "2", "3"}, "sample");
  logger.log({"a,b", ""}, "sample");
  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "timestamp,app,event,bytes,rate");
  EXPECT_EQ(after_timestamp(lines[1]), "byteowl,sample,10,2.5");
  EXPECT_EQ(after_timestamp(lines[2]), "byteowl,sample,7,");
  EXPECT_EQ(after_timestamp(lines[3]), "byteowl,sample,1,2");
  EXPECT_EQ(after_timestamp(lines[4]), "byteowl,sample,a,b,");
}

TEST(CsvLogger, AppendsBelowAMatchingHeader) {
  const std::filesystem::path dir = fresh_dir("append");
  for (const std::string line_end : {"\n", "\r\n"}) {
    const std::string path = (dir / "log.csv").generic_string();
    const std::string old_row = "2024-05-01T09:30:00Z,byteowl,sample,1";
    write_raw(path, "timestamp,app,event,bytes" + line_end + old_row + line_end);
    WfCsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "byteowl", {"bytes"}, error)) << error;
    logger.log({"2"}, "sample");
    logger.write_final_row();
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].substr(0, old_row.size()), old_row);
    EXPECT_EQ(after_timestamp(lines[2]), "byteowl,sample,2");
    EXPECT_EQ(after_timestamp(lines[3]), "byteowl,shutdown,");
  }
}

TEST(CsvLogger, EmptyExistingFileGetsTheHeader) {
  const std::string path = (fresh_dir("empty") / "log.csv").generic_string();
  write_raw(path, "");
  WfCsvLogger logger;
  std::string error;
  ASSERT_TRUE(logger.open(path, "byteowl", {}, error)) << error;
  EXPECT_EQ(lines_of(path), (std::vector<std::string>{"timestamp,app,event"}));
}

TEST(CsvLogger, RefusesAFileWithAnotherHeaderAndLeavesItAlone) {
  const std::string path = (fresh_dir("refuse") / "log.csv").generic_string();
  for (const std::string first_line : {"timestamp,app,event,rate,bytes", "something else", ""}) {
    const std::string content = first_line + "\nold row\n";
    write_raw(path, content);
    WfCsvLogger logger;
    std::string error;
    EXPECT_FALSE(logger.open(path, "byteowl", {"bytes", "rate"}, error));
    EXPECT_EQ(error,
              "logging file " + path + " exists with different header '" + first_line +
                  "', expected 'timestamp,app,event,bytes,rate'; refusing to append/truncate");
    EXPECT_TRUE(logger.closed);
    EXPECT_EQ(logger.app, "byteowl");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
  }
}

TEST(CsvLogger, ReportsAFileThatCannotBeOpened) {
  const std::filesystem::path dir = fresh_dir("blocked");
  write_raw((dir / "plain.txt").string(), "x");
  const std::string path = dir.generic_string() + "/plain.txt/log.csv";
  errno = 0;
  std::FILE* probe = std::fopen(path.c_str(), "a");
  ASSERT_EQ(probe, nullptr);
  const std::string reason = std::strerror(errno);
  WfCsvLogger logger;
  std::string error;
  EXPECT_FALSE(logger.open(path, "byteowl", {}, error));
  EXPECT_EQ(error, "cannot open logging file " + path + ": " + reason);
  EXPECT_TRUE(logger.closed);
}

TEST(CsvLogger, LogWithoutAnOpenFileWritesNothing) {
  WfCsvLogger logger;
  logger.columns = {"a"};
  logger.log({"1"}, "sample");
  logger.write_final_row();
  EXPECT_EQ(logger.file, nullptr);
  EXPECT_TRUE(logger.closed);
}

TEST(CsvLogger, DestructionWritesTheFinalRow) {
  const std::string path = (fresh_dir("destroy") / "log.csv").generic_string();
  {
    WfCsvLogger logger;
    std::string error;
    ASSERT_TRUE(logger.open(path, "app", {"x", "y"}, error));
  }
  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(after_timestamp(lines[1]), "app,shutdown,,");
}

TEST(CsvLogger, CloseLoggerWritesOneShutdownRow) {
  wf_close_logger();  // no log open yet: nothing to do
  const std::string path = (fresh_dir("close") / "log.csv").generic_string();
  std::string error;
  ASSERT_TRUE(g_logger.open(path, "byteowl", {"n"}, error)) << error;
  {
    const std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.log({"5"}, "sample");
  }
  wf_close_logger();
  wf_close_logger();
  {
    const std::lock_guard<std::mutex> lock(g_log_mu);
    g_logger.log({"6"}, "sample");
  }
  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(after_timestamp(lines[1]), "byteowl,sample,5");
  EXPECT_EQ(after_timestamp(lines[2]), "byteowl,shutdown,");
  EXPECT_TRUE(g_logger.closed);
}

TEST(CsvLogger, DotPrefixIsNotCreatedButTheRestIs) {
  const std::filesystem::path dir = fresh_dir("dot");
  const std::string path = "./" + dir.generic_string() + "/logs/a.csv";
  WfCsvLogger logger;
  std::string error;
  ASSERT_TRUE(logger.open(path, "byteowl", {}, error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "logs"));
}
