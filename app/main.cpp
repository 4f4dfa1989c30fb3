#include "app/binary_stdio.hpp"
#include "app/console.hpp"
#include "app/logic.hpp"
#include "app/window.hpp"
#include "app/window_mode.hpp"
#include "kvarcwrap/dispatch.hpp"
#include "platform/xlib.hpp"
#include "runtime/options.hpp"
#include "runtime/theme.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  XInitThreads();
  use_binary_stdio();

  const std::vector<std::string> app_options = {
      "--kvarc",  "--kvarc=",  "--logic",    "--logic=",    "--no-color", "--no-color=",
      "--offset", "--offset=", "--selftest", "--selftest=", "--width",    "--width="};
  const int parsed = wf_options_parse(
      argc, argv, "byteowl", "1.0.0",
      "app options: --kvarc --logic --no-color --offset --selftest --width (common options come "
      "first; --logic ... is verbatim)",
      app_options, {}, g_opts);
  if (parsed == kWfOptionsAnswered) return 0;
  if (parsed == kWfOptionsError) return 2;
  g_theme = g_opts.theme;

  static std::vector<char*> wf_rest;
  wf_rest.push_back(argv[0]);
  for (std::string& s : g_opts.rest) wf_rest.push_back(s.data());
  const std::size_t n = wf_rest.size();

  if (n > 1 && std::string(wf_rest[1]) == "--kvarc")
    return kvarcwrap::main_dispatch(static_cast<int>(n - 1), wf_rest.data() + 1);
  if (n > 1 && std::string(wf_rest[1]) == "--logic")
    return logic_command(std::vector<std::string>(g_opts.rest.begin() + 1, g_opts.rest.end()));
  if (n == 1 && window_wanted()) return window_run();

  Result r = logic_run(g_opts.rest, stdout);
  print_result(r);
  return output_status(r);
}
