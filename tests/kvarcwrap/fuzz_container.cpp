// libFuzzer entry for the container reader: each input is written to an in-memory file and
// given to the whole ratio report, with the report itself discarded.

#include "kvarcwrap/ratio.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

struct Target {
  int fd = memfd_create("kvarc-fuzz", 0);
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::FILE* sink = std::fopen("/dev/null", "w");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Target target;
  if (ftruncate(target.fd, 0) != 0 ||
      pwrite(target.fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  const int rc = kvarcwrap::ratio_report(target.path, target.sink, target.sink);
  if (rc != 0 && rc != 3) __builtin_trap();
  return 0;
}
