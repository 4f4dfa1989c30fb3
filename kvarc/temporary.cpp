#include "kvarc/temporary.hpp"

#include "kvarc/error.hpp"
#include "kvarc/interrupt.hpp"

namespace kvarc {
namespace {

// Temporary names beside a final one: first `path` + ".kvarc-tmp", then with a number.
std::string temporary_name(const std::string& path, unsigned attempt) {
  return path + ".kvarc-tmp" + (attempt ? std::to_string(attempt) : std::string());
}

}  // namespace

TemporaryFile::TemporaryFile(std::string final_path, fs::Access access)
    : final_path_(std::move(final_path)) {
  constexpr unsigned kAttempts = 100;
  for (unsigned attempt = 0; attempt < kAttempts && !file_; ++attempt) {
    path_ = temporary_name(final_path_, attempt);
    try {
      create_removed_on_interrupt(path_, [&] {
        file_ = fs::File::create_new(path_, access);
        return file_.has_value();
      });
    } catch (const Error& e) {
      const std::string text = e.what();
      throw Error(text.starts_with(path_) ? final_path_ + text.substr(path_.size()) : text);
    }
  }
  if (!file_) throw Error(final_path_ + ": no free temporary name beside it");
  file_->name_in_messages(final_path_);
}

TemporaryFile::~TemporaryFile() {
  if (committed_) return;
  forget_on_interrupt(path_);
  file_.reset();
  try {
    fs::remove_file(path_);
  } catch (const Error&) {
    // Nothing better to do while already failing: the name says what it is.
  }
}

void TemporaryFile::commit() {
  file_.reset();
  forget_on_interrupt(path_);
  fs::rename_replace(path_, final_path_);
  committed_ = true;
}

}  // namespace kvarc
