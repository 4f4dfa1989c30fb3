#include "kvarcwrap/run.hpp"

#include "kvarcwrap/interrupt_posix.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace kvarcwrap {

int run_argv(const std::vector<std::string>& argv_list) {
  if (argv_list.empty()) return 2;
  std::vector<char*> argv;
  for (const std::string& arg : argv_list) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The child writes to the same descriptors: what we printed so far must come first.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  const int spawn_error = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawn_error != 0) {
    std::fprintf(stderr, "kvarc-wrap: cannot run %s: %s\n", argv[0], std::strerror(spawn_error));
    return 127;
  }
  note_running_child(pid);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      note_running_child(0);
      std::fprintf(stderr, "kvarc-wrap: cannot wait for %s: %s\n", argv[0], std::strerror(errno));
      return 127;
    }
  }
  note_running_child(0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace kvarcwrap
