#include <iostream>

#include "kvarc/console.hpp"
#include "kvarc/interrupt.hpp"
#include "kvarc/kvarc.hpp"

int main(int argc, char** argv) {
  kvarc::use_binary_console();
  kvarc::handle_interruptions();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = kvarc::run(args, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "kvarc: write error on standard output\n";
    return kvarc::kFailure;
  }
  return status;
}
