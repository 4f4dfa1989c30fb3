#include "kvarcwrap/dispatch.hpp"

#include "kvarcwrap/container.hpp"
#include "kvarcwrap/convert.hpp"
#include "kvarcwrap/fs.hpp"
#include "kvarcwrap/locate.hpp"
#include "kvarcwrap/paths.hpp"
#include "kvarcwrap/ratio.hpp"
#include "kvarcwrap/run.hpp"

#include "kvarc/bch.hpp"
#include "kvarc/layout.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kvarcwrap {

namespace {

constexpr const char* kUsage =
    "usage: --kvarc create <src> <archive.kvarc> [level 0-9] [ecc 0-7]\n"
    "       --kvarc list <archive.kvarc>\n"
    "       --kvarc extract <archive.kvarc> <destdir>\n"
    "       --kvarc test <archive.kvarc>\n"
    "       --kvarc ratio <archive.kvarc>\n"
    "       --kvarc convert <in> <out>   (.tar/.tar.gz/.tgz/.zip/.gz <-> .kvarc)\n";

using Args = std::vector<std::string>;

// The usage above and the error of create name the highest parity level in words.
static_assert(kvarc::bch::kMaxLevel == 7, "the texts say ecc 0-7");
constexpr char kHighestParityDigit = static_cast<char>('0' + kvarc::bch::kMaxLevel);

bool is_digit_up_to(const std::string& text, char highest) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= highest;
}

// Whether the file begins with the magic and a version this wrapper reads: what a create that
// succeeded has written first.
bool has_supported_signature(const std::string& archive) {
  std::FILE* file = std::fopen(archive.c_str(), "rb");
  if (file == nullptr) return false;
  std::array<std::uint8_t, kvarc::kFileVersion.at + kvarc::kFileVersion.bytes> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file);
  std::fclose(file);
  return got == head.size() &&
         std::equal(kvarc::kFileMagic.begin(), kvarc::kFileMagic.end(), head.begin()) &&
         head[kvarc::kFileVersion.at] == kSupportedVersion;
}

int cmd_create(const Args& args) {
  const std::string& src = args[0];
  const std::string& archive = args[1];
  const std::string level = args.size() > 2 ? args[2] : "6";
  const std::string ecc = args.size() > 3 ? args[3] : "4";
  if (!is_digit_up_to(level, '9') || !is_digit_up_to(ecc, kHighestParityDigit)) {
    std::fputs("kvarc-wrap: level must be 0-9, ecc 0-7\n", stderr);
    return 2;
  }
  if (!can_stat(src)) {
    std::fprintf(stderr, "kvarc-wrap: create source %s does not exist\n", src.c_str());
    return 2;
  }
  std::string tool;
  if (need_kvarc(tool) != 0) return 2;
  const int rc = run_argv({program_path(tool), "-c", "-" + level, "-e", ecc, "-y", src, archive});
  if (rc != 0) return rc;
  if (!has_supported_signature(archive)) {
    std::fprintf(stderr, "kvarc-wrap: %s lacks KVAR v5 magic after create\n", archive.c_str());
    return 3;
  }
  std::printf("created %s (%lld bytes) from %s (level %s, ecc %s)\n", archive.c_str(),
              static_cast<long long>(file_size(archive)), src.c_str(), level.c_str(), ecc.c_str());
  cmd_ratio(archive);
  return 0;
}

int cmd_list(const Args& args) {
  std::string tool;
  if (need_kvarc(tool) != 0) return 2;
  return run_argv({program_path(tool), "-l", args[0]});
}

int cmd_test(const Args& args) {
  std::string tool;
  if (need_kvarc(tool) != 0) return 2;
  const int rc = run_argv({program_path(tool), "-t", args[0]});
  if (rc == 0) std::printf("test OK: %s\n", args[0].c_str());
  return rc;
}

int cmd_extract(const Args& args) {
  std::string tool;
  if (need_kvarc(tool) != 0) return 2;
  make_dir(args[1]);
  const int rc = run_argv({program_path(tool), "-d", "-y", args[0], args[1]});
  if (rc == 0) std::printf("extracted %s -> %s\n", args[0].c_str(), args[1].c_str());
  return rc;
}

struct Command {
  const char* name;
  std::size_t min_args;
  std::size_t max_args;
  int (*run)(const Args&);
};

constexpr Command kCommands[] = {
    {"ratio", 1, 1, [](const Args& a) { return cmd_ratio(a[0]); }},
    {"convert", 2, 2, [](const Args& a) { return cmd_convert(a[0], a[1]); }},
    {"create", 2, 4, cmd_create},
    {"list", 1, 1, cmd_list},
    {"test", 1, 1, cmd_test},
    {"extract", 2, 2, cmd_extract},
};

}  // namespace

int main_dispatch(int argc, char** argv) {
  if (argc >= 2) {
    const Args args(argv + 2, argv + argc);
    for (const Command& command : kCommands)
      if (std::strcmp(argv[1], command.name) == 0 && args.size() >= command.min_args &&
          args.size() <= command.max_args)
        return command.run(args);
  }
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace kvarcwrap
