// kvarc/temporary.hpp: a file written under a temporary name beside its final one and renamed
// only when complete, so a failure never leaves a partial file under the real name.
#pragma once

#include <optional>
#include <string>

#include "kvarc/fs.hpp"

namespace kvarc {

class TemporaryFile {
 public:
  TemporaryFile(std::string final_path, fs::Access access);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Its failures name the final file: the temporary name is none of the user's business.
  fs::File& file() { return *file_; }
  const std::string& path() const { return path_; }
  // Closes the file if still open and renames it over the final name.
  void commit();

 private:
  std::string final_path_;
  std::string path_;
  std::optional<fs::File> file_;
  bool committed_ = false;
};

}  // namespace kvarc
