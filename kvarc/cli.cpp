#include <exception>
#include <new>
#include <ostream>

#include "kvarc/bch.hpp"
#include "kvarc/error.hpp"
#include "kvarc/kvarc.hpp"

namespace kvarc {
namespace {

constexpr std::string_view kHelp =
    "usage: kvarc -c [-0..-9] [-e E] [-y] SRC ARCHIVE   create ARCHIVE from a file or directory tree\n"
    "       kvarc -l ARCHIVE                          list the entries\n"
    "       kvarc -t ARCHIVE                          test every entry, repairing what parity can\n"
    "       kvarc -d [-y] ARCHIVE DESTDIR             extract into DESTDIR\n"
    "       kvarc --help | --version\n"
    "options:\n"
    "  -0 .. -9   compression level, as for lzip (default -6)\n"
    "  -e E       parity level 0 to 7: repairs 2E flipped bits in every 512-byte block\n"
    "             (default 4; 0 stores no parity)\n"
    "  -y         overwrite an existing ARCHIVE or existing files in DESTDIR\n"
    "The last one or two arguments are always the operands, so names may begin with \"-\";\n"
    "a name that is exactly one of the options goes after \"--\".\n"
    "Exit status: 0 success, 1 failure, damage beyond repair or something not archived,\n"
    "2 usage error.\n";

// The help above and the usage error of -e name the highest parity level in words.
static_assert(bch::kMaxLevel == 7, "the texts say 0 to 7");
constexpr char kHighestParityDigit = char('0' + bch::kMaxLevel);

struct Mode {
  std::string_view flag;
  std::size_t operands;
  bool takes_level;  // -0..-9 and -e
  bool takes_yes;    // -y
};

constexpr Mode kModes[] = {
    {"-c", 2, true, true},
    {"-l", 1, false, false},
    {"-t", 1, false, false},
    {"-d", 2, false, true},
};

int usage(std::ostream& err, const std::string& text) {
  say(err, text + " (kvarc --help shows the usage)");
  return kUsage;
}

bool single_digit(const std::string& s, char highest) {
  return s.size() == 1 && s[0] >= '0' && s[0] <= highest;
}

// True for an argument this mode would read as one of its options.
bool option_of(const Mode& mode, const std::string& a) {
  if (mode.takes_level &&
      ((a.size() == 2 && a[0] == '-' && single_digit(a.substr(1), '9')) || a == "-e"))
    return true;
  return mode.takes_yes && a == "-y";
}

int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage(err, "no command given");
  if (args.size() == 1 && args[0] == "--help") {
    out << kHelp;
    return kOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "kvarc " << KVARC_VERSION << '\n';
    return kOk;
  }
  const Mode* mode = nullptr;
  for (const Mode& m : kModes)
    if (args[0] == m.flag) mode = &m;
  if (!mode) return usage(err, "unknown command " + args[0]);
  if (args.size() < 1 + mode->operands) return usage(err, "missing operand");
  const std::size_t first_operand = args.size() - mode->operands;
  // "kvarc -c -y SRC" has lost its archive: "-y" there is the option, not a name, unless the
  // operands follow "--".
  if (args[first_operand - 1] != "--")
    for (std::size_t i = first_operand; i < args.size(); ++i)
      if (option_of(*mode, args[i])) return usage(err, "missing operand");
  CreateOptions options;
  for (std::size_t i = 1; i < first_operand; ++i) {
    const std::string& a = args[i];
    if (mode->takes_level && a.size() == 2 && a[0] == '-' && single_digit(a.substr(1), '9')) {
      options.level = a[1] - '0';
    } else if (mode->takes_level && a == "-e") {
      if (i + 1 >= first_operand || !single_digit(args[i + 1], kHighestParityDigit))
        return usage(err, "-e takes a parity level from 0 to 7");
      options.parity_level = args[++i][0] - '0';
    } else if (mode->takes_yes && a == "-y") {
      options.overwrite = true;
    } else if (a == "--" && i + 1 == first_operand) {
    } else {
      return usage(err, "unknown option " + a);
    }
  }
  const std::string& first = args[first_operand];
  if (mode->flag == "-c") {
    options.source = first;
    options.archive = args[first_operand + 1];
    return create_archive(options, err);
  }
  if (mode->flag == "-l") return list_archive(first, out, err);
  if (mode->flag == "-t") return read_archive(first, nullptr, false, err);
  return read_archive(first, &args[first_operand + 1], options.overwrite, err);
}

}  // namespace

void say(std::ostream& err, std::string_view text) { err << "kvarc: " << printable(text) << '\n'; }

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return dispatch(args, out, err);
  } catch (const Error& e) {
    say(err, e.what());
  } catch (const std::bad_alloc&) {
    say(err, "out of memory");
  } catch (const std::exception& e) {
    say(err, e.what());
  }
  return kFailure;
}

}  // namespace kvarc
