#pragma once
#include <cstdio>
#include <memory>

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<std::FILE, FileCloser>;

// An anonymous read-write binary file that is deleted when closed; null when none can be made.
TempFile open_temp_file();
