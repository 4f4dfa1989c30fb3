#pragma once
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The CSV event log: a header line, then one row per event. Fields are joined by "," with no
// quoting, so a value containing a comma adds fields to its row.
class WfCsvLogger {
 public:
  WfCsvLogger() = default;
  WfCsvLogger(const WfCsvLogger&) = delete;
  WfCsvLogger& operator=(const WfCsvLogger&) = delete;
  // Writes the "shutdown" row if the log is still open; takes no lock.
  ~WfCsvLogger();

  // "timestamp,app,event" and the column names, without line end.
  std::string header() const;

  // Readies `path` for appending. An existing file must start with this header; it is never
  // truncated. Stores `app` and `columns` whatever the outcome.
  bool open(const std::string& path, const std::string& app,
            const std::vector<std::string>& columns, std::string& error_out);

  // Appends one row; values are matched to the columns by position. The caller holds g_log_mu.
  void log(const std::vector<std::string>& values, const std::string& event);

  // Writes the "shutdown" row and closes the file; does nothing unless a log is open.
  void write_final_row();

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::unique_ptr<std::FILE, FileCloser> file;  // null while closed
  std::string app;
  std::vector<std::string> columns;
  bool closed = true;  // false only while a file is open
};

extern WfCsvLogger g_logger;
extern std::mutex g_log_mu;

// The final row of g_logger under g_log_mu; only the first call after a successful open writes.
void wf_close_logger();
