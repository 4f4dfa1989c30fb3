#include "app/console.hpp"

#include "app/dump.hpp"
#include "app/dump_limits.hpp"
#include "app/printable_runs.hpp"
#include "app/terminal.hpp"
#include "runtime/option_text.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr const char* kConsoleHelp =
    "byteowl \xe2\x80\x94 hexdump with ASCII and highlighting of printable runs.\n"
    "Usage: byteowl [-n BYTES] [--offset N] [--width N] [--no-color] FILE\n"
    "Prints offset, hex bytes, and an ASCII column; the summary line reports\n"
    "how many printable runs of 4+ characters exist and where the longest is.\n"
    "common console options:\n"
    "  --help                 show this help and exit 0\n"
    "  --version              print app name + version and exit 0\n"
    "  --logging FILE.csv     not supported by this app: one-shot analysis of user-supplied "
    "input; no time series\n"
    "  --interval SECONDS     validated (default 5, must be > 0); no logging to sample\n"
    "  --verbose / --quiet    common-option diagnostics\n";

// Ends the run with a usage error.
bool refuse(Result& r, std::string message) {
  r.err.push_back(std::move(message));
  r.rc = 2;
  return true;
}

// The console's interval: a finite number above zero. The window's common options take any
// number above zero, infinity included (interval_positive in runtime/options.cpp).
bool interval_positive_finite(const std::string& text, double& seconds) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || std::isnan(v) || !(v > 0) || v > 1e308) return false;
  seconds = v;
  return true;
}

// The common options as they reach the console, one rule per option.
struct CommonState {
  int verbosity = 0;
  double interval = 5.0;
};

enum class Form {
  kBare,          // the name alone
  kBareOrJoined,  // the name alone or "name=..."; nothing else is consumed
  kValue,         // "name=value" or "name value"
};

// Returns true when the run ends here (with r filled in).
using CommonFn = bool (*)(CommonState& state, std::string_view name,
                          const std::optional<std::string>& value, Result& r);

struct CommonRule {
  std::string_view name;
  Form form;
  CommonFn apply;
};

bool refuse_gui(CommonState&, std::string_view name, const std::optional<std::string>&, Result& r) {
  return refuse(r, fmt("byteowl: error: console-only app: GUI option %.*s is not supported",
                       static_cast<int>(name.size()), name.data()));
}

bool refuse_logging(CommonState&, std::string_view, const std::optional<std::string>& value,
                    Result& r) {
  if (!value || value->empty()) return refuse(r, "byteowl: error: --logging needs a file");
  return refuse(r,
                "byteowl: error: --logging not supported by this app: one-shot analysis of "
                "user-supplied input; no time series");
}

bool read_interval(CommonState& state, std::string_view, const std::optional<std::string>& value,
                   Result& r) {
  if (!value) return refuse(r, "byteowl: error: --interval needs a value (seconds > 0)");
  if (!interval_positive_finite(*value, state.interval))
    return refuse(
        r, fmt("byteowl: error: invalid --interval '%s' (want seconds > 0)", value->c_str()));
  return false;
}

bool set_verbose(CommonState& state, std::string_view, const std::optional<std::string>&, Result&) {
  state.verbosity = 1;
  return false;
}

bool set_quiet(CommonState& state, std::string_view, const std::optional<std::string>&, Result&) {
  state.verbosity = -1;
  return false;
}

constexpr CommonRule kCommonRules[] = {
    {"--theme", Form::kBareOrJoined, refuse_gui},
    {"--geometry", Form::kBareOrJoined, refuse_gui},
    {"--fullscreen", Form::kBareOrJoined, refuse_gui},
    {"--screenshot", Form::kBareOrJoined, refuse_gui},
    {"--logging", Form::kValue, refuse_logging},
    {"--interval", Form::kValue, read_interval},
    {"--verbose", Form::kBare, set_verbose},
    {"--quiet", Form::kBare, set_quiet},
};

const CommonRule* common_rule(std::string_view arg) {
  for (const CommonRule& rule : kCommonRules)
    if (names_option(arg, rule.name, rule.form != Form::kBare)) return &rule;
  return nullptr;
}

// The run rules of the dump engine applied byte by byte, independent of its fast paths.
void reference_scan(std::size_t& runs, std::size_t& best_len, std::size_t& best_start) {
  runs = best_len = best_start = 0;
  std::size_t len = 0, start = 0;
  auto close = [&] {
    if (len >= kMinRunLength) {
      ++runs;
      if (len > best_len) best_len = len, best_start = start;
    }
    len = 0;
  };
  for (std::size_t i = 0; i < kExampleBytes.size(); ++i) {
    if (!is_printable(kExampleBytes[i])) {
      close();
      continue;
    }
    if (len++ == 0) start = i;
  }
  close();
}

int decimal_digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

int hex_digit(char c) {
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return decimal_digit(c);
}

}  // namespace

std::int64_t option_int64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Offsets are often copied from a hex dump: "0x" or "0X" before a hex digit reads the digits
  // in base 16. A "0x" without one is the decimal 0 followed by other text, as before.
  unsigned base = 10;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_digit(text[i + 2]) >= 0) {
    base = 16;
    i += 2;
  }
  // The magnitude stops growing at 2^63, which is the most negative value and one past the most
  // positive one, so that every longer number saturates.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? hex_digit(text[i]) : decimal_digit(text[i]);
    if (digit < 0) break;
    const std::uint64_t d = static_cast<std::uint64_t>(digit);
    magnitude = magnitude > (kLimit - d) / base ? kLimit : magnitude * base + d;
  }
  if (negative) return magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return magnitude >= kLimit ? INT64_MAX : static_cast<std::int64_t>(magnitude);
}

bool console_precheck_logic(std::vector<std::string>& args, Result& r) {
  CommonState state;
  std::vector<std::string> kept;
  // Everything from "--" on is the application's operands, kept as they are.
  std::optional<std::size_t> operands_at;  // where "--" stands in `kept`
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == kEndOfOptions) {
      operands_at = kept.size();
      kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    const CommonRule* rule = common_rule(args[i]);
    if (rule == nullptr) {
      kept.push_back(args[i]);
      continue;
    }
    std::optional<std::string> value;
    if (rule->form == Form::kValue) value = take_value(args, args.size(), i);
    if (rule->apply(state, rule->name, value, r)) return true;
  }
  args = std::move(kept);
  const std::size_t options_end = operands_at.value_or(args.size());

  for (std::size_t i = 0; i < options_end; ++i) {
    if (args[i] == "--version") {
      r.out += "byteowl 0.1.0\n";
      return true;
    }
    if (args[i] == "--help" || args[i] == "-h") {
      r.out += kConsoleHelp;
      return true;
    }
  }
  if (state.verbosity == 1)
    r.err.push_back(fmt("byteowl: console options: logging=%s interval=%gs verbosity=1", "off",
                        state.interval));
  return false;
}

Result run_selftest() {
  Result r;
  std::size_t runs = 0, best_len = 0, best_start = 0;
  reference_scan(runs, best_len, best_start);
  if (runs != 2 || best_len != 13 || best_start != 0) {
    r.out += fmt("byteowl selftest: FAIL runs=%d best=%zu@%zu\n", static_cast<int>(runs), best_len,
                 best_start);
    r.rc = 1;
    return r;
  }
  Result example;
  if (!dump_example(example)) {
    r.out += "byteowl selftest: FAIL (tmpfile)\n";
    r.rc = 1;
    return r;
  }
  for (const char* needle : {"Hello, World!", "00000000", "longest 13 bytes"}) {
    if (example.out.find(needle) == std::string::npos) {
      r.out += "byteowl selftest: FAIL dump output:\n" + example.out + "\n";
      r.rc = 1;
      return r;
    }
  }
  r.out += "byteowl selftest: PASS\n";
  return r;
}

int option_width(std::string_view text) { return std::atoi(std::string(text).c_str()); }

DumpArgsRead read_dump_args(const std::vector<std::string>& args, DumpArgs& out, Result& r) {
  auto refused = [&](std::string message) {
    refuse(r, std::move(message));
    return DumpArgsRead::kRefused;
  };
  if (args.empty()) return refused("byteowl: FILE required");
  bool have_path = false;
  bool operands_only = false;  // after "--" every argument is a file name
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_next = i + 1 < args.size();
    if (operands_only || !a.starts_with("-")) {
      if (have_path) return refused("byteowl: only one FILE argument");
      out.path = a;
      have_path = true;
    } else if (a == "--selftest") {
      return DumpArgsRead::kSelftest;
    } else if (a == kEndOfOptions) {
      operands_only = true;
    } else if (a == "--no-color") {
      out.colour = false;
    } else if (a == "-n" && has_next) {
      out.count = option_int64(args[++i]);
    } else if (a == "--offset" && has_next) {
      out.offset = option_int64(args[++i]);
    } else if (a == "--width" && has_next) {
      out.width = option_width(args[++i]);
    } else {
      return refused(fmt("byteowl: unknown option %s", a.c_str()));
    }
  }
  if (!have_path) return refused("byteowl: FILE required");
  if (!dump_width_valid(out.width)) return refused("byteowl: --width must be 4..64");
  return DumpArgsRead::kDump;
}

void run_dump(const DumpArgs& args, Result& r, std::FILE* stream) {
  std::FILE* in = std::fopen(args.path.c_str(), "rb");
  if (in == nullptr) {
    r.err.push_back(fmt("byteowl: %s", std::strerror(errno)));
    r.rc = 1;
    return;
  }
  const bool colour = args.colour && stdout_is_terminal();
  r.rc = dump_result(in, r, args.offset, args.count, args.width, colour ? kDumpColour : 0, stream);
  std::fclose(in);
}

Result logic_run(const std::vector<std::string>& args, std::FILE* stream) {
  std::vector<std::string> list = args;
  Result r;
  if (console_precheck_logic(list, r)) return r;
  DumpArgs dump;
  switch (read_dump_args(list, dump, r)) {
    case DumpArgsRead::kRefused:
      return r;
    case DumpArgsRead::kSelftest:
      return run_selftest();
    case DumpArgsRead::kDump:
      break;
  }
  run_dump(dump, r, stream);
  return r;
}
