// Copies the file named by its first argument into place under the name of its second and
// prints "copied" or the reason it failed: a test runs it under a file-size limit that stands
// in for a full disk, on both systems.

#include "kvarcwrap/fs.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  std::string reason;
  if (!kvarcwrap::copy_into_place(argv[1], argv[2], reason)) {
    std::printf("%s\n", reason.c_str());
    return 1;
  }
  std::printf("copied\n");
  return 0;
}
