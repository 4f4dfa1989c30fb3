#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/dump_limits.hpp"
#include "app/result.hpp"

// Ends the options: every argument after it is a file name, whatever it looks like.
inline constexpr std::string_view kEndOfOptions = "--";

// Runs the application's arguments: a dump, the self-test, a help or version text, or an
// error. With `stream`, dump rows are written there as they are produced (see dump_result).
Result logic_run(const std::vector<std::string>& args, std::FILE* stream = nullptr);

// Handles the common console options that arrive verbatim. True when the run is finished;
// false when logic_run goes on with `args` replaced by the arguments it kept.
bool console_precheck_logic(std::vector<std::string>& args, Result& r);

// The self-test verdict: a reference scan of the example bytes and the example dump.
Result run_selftest();

// The value of "-n" or "--offset": leading blanks, an optional sign, then the decimal digits up
// to the first other character, or after "0x" or "0X" the hexadecimal ones. Text without digits
// reads as 0; a value beyond the 64-bit range saturates at the nearest end of it.
std::int64_t option_int64(std::string_view text);

// The value of "--width": as atoi reads it, so that text without digits reads as 0.
int option_width(std::string_view text);

// One dump as the console's arguments ask for it.
struct DumpArgs {
  std::string path;
  bool colour = true;
  std::int64_t count = -1;  // negative: to the end
  std::int64_t offset = 0;
  int width = kDumpDefaultWidth;
};

enum class DumpArgsRead { kDump, kSelftest, kRefused };

// Reads the arguments left after console_precheck_logic. kRefused leaves the usage error in r.
DumpArgsRead read_dump_args(const std::vector<std::string>& args, DumpArgs& out, Result& r);

// Opens and dumps the file; the rows go to `stream` when it is given (see dump_result).
void run_dump(const DumpArgs& args, Result& r, std::FILE* stream);
