// kvarc/kvarc.hpp: the archiver's commands, callable from main and from the tests.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "kvarc/text.hpp"

namespace kvarc {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Prints "kvarc: TEXT" and a newline, through printable().
void say(std::ostream& err, std::string_view text);

struct CreateOptions {
  int level = 6;
  int parity_level = 4;
  bool overwrite = false;
  std::string source;
  std::string archive;
};

int create_archive(const CreateOptions& options, std::ostream& err);
int list_archive(const std::string& archive, std::ostream& out, std::ostream& err);
// Without a destination the entries are only checked (-t); with one they are extracted (-d).
int read_archive(const std::string& archive, const std::string* destination, bool overwrite,
                 std::ostream& err);

// The whole command line without the program name; the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kvarc
