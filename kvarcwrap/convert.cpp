#include "kvarcwrap/convert.hpp"

#include "kvarcwrap/fs.hpp"
#include "kvarcwrap/interrupt.hpp"
#include "kvarcwrap/locate.hpp"
#include "kvarcwrap/paths.hpp"
#include "kvarcwrap/run.hpp"

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace kvarcwrap {

namespace {

// Every conversion directory is this prefix and the six characters mkdtemp chooses.
constexpr std::string_view kTempPrefix = "/tmp/kvarc-convert-";

enum class Format { none, tar, tar_gz, zip, gz };

struct FormatSuffix {
  std::string_view suffix;
  Format format;
};

// First match wins, so ".tar.gz" comes before ".gz".
constexpr FormatSuffix kFormats[] = {
    {".tar.gz", Format::tar_gz}, {".tgz", Format::tar_gz}, {".tar", Format::tar},
    {".zip", Format::zip},       {".gz", Format::gz},
};

Format format_of(const std::string& name) {
  const std::string lower = lower_ascii(name);
  for (const FormatSuffix& f : kFormats)
    if (ends_with(lower, f.suffix)) return f.format;
  return Format::none;
}

std::string_view suffix_of(Format format) {
  for (const FormatSuffix& f : kFormats)
    if (f.format == format) return f.suffix;
  return {};
}

// The base name of `path` without `suffix`, which the name is known to end with in some letter
// case.
std::string stem_of(const std::string& path, std::string_view suffix) {
  const std::string base = base_name(path);
  return base.substr(0, base.size() - suffix.size());
}

// The conversion directory goes away when the conversion ends, whichever way it ends.
struct ConversionDir {
  std::string path;
  explicit ConversionDir(std::string dir) : path(std::move(dir)) {}
  ConversionDir(const ConversionDir&) = delete;
  ConversionDir& operator=(const ConversionDir&) = delete;
  ~ConversionDir() {
    cleanup_begins();
    rm_rf(path);
  }
};

// A name that the output may take inside the conversion directory: "mv" would otherwise move
// the staged tree onto the directory itself or its parent, and the archiver pack all of /tmp.
bool is_usable_stem(const std::string& stem) {
  return !stem.empty() && stem != "." && stem != "..";
}

// The standard tools only ever see fixed names inside the conversion directory, so that no
// user-supplied name reaches their option, wildcard or remote-host syntax.
std::vector<std::string> unpack_command(Format format, const std::string& archive,
                                        const std::string& stage, const std::string& gz_output) {
  switch (format) {
    case Format::tar_gz:
      return {"tar", "-xzf", archive, "-C", stage};
    case Format::tar:
      return {"tar", "-xf", archive, "-C", stage};
    case Format::zip:
      return {"unzip", "-q", "-o", archive, "-d", stage};
    case Format::gz:
      return {"sh", "-c", "gzip -dc -- \"$1\" > \"$2\"", "sh", archive, gz_output};
    case Format::none:
      break;
  }
  return {};
}

int to_kvarc(const std::string& tool, const std::string& in, const std::string& out,
             const std::string& dir, const std::string& stage) {
  const Format format = format_of(in);
  if (format == Format::none) {
    std::fprintf(
        stderr, "kvarc-wrap: unsupported convert input %s (.tar/.tar.gz/.tgz/.zip/.gz -> .kvarc)\n",
        in.c_str());
    return 2;
  }
  const std::string alias = dir + "/input" + std::string(suffix_of(format));
  if (!alias_file(in, alias)) {
    std::fprintf(stderr, "kvarc-wrap: cannot stage %s for conversion\n", in.c_str());
    return 2;
  }
  const std::string gz_output = stage + "/" + stem_of(in, suffix_of(format));
  const int unpacked = run_argv(unpack_command(format, alias, stage, gz_output));
  // Gone before the rename, in case the output is named like it.
  std::remove(alias.c_str());
  if (unpacked != 0) return unpacked;
  if (interrupted()) return 2;

  // Named by their place in the input: the archiver would name them by their place in the
  // conversion directory.
  const std::vector<LeftOut> left_out = remove_unarchivable(stage);
  for (const LeftOut& entry : left_out)
    std::fprintf(stderr, "kvarc-wrap: %s: %s %s not converted\n", in.c_str(), entry.kind,
                 printable(entry.name).c_str());
  const std::string target = dir + "/" + stem_of(out, kKvarcSuffix);
  move_tree(stage, target);
  if (interrupted()) return 2;
  const int packed = run_argv({program_path(tool), "-c", "-6", "-e", "4", "-y", target, out});
  return packed == 0 && !left_out.empty() ? 1 : packed;
}

std::vector<std::string> pack_command(Format format, const std::string& stage,
                                      const std::string& packed, const std::string& single_file) {
  switch (format) {
    case Format::tar_gz:
      return {"tar", "-czf", packed, "-C", stage, "."};
    case Format::tar:
      return {"tar", "-cf", packed, "-C", stage, "."};
    case Format::zip:
      return {"sh", "-c", "cd \"$1\" && exec zip -qr \"$2\" .", "sh", stage, packed};
    case Format::gz:
      return {"sh", "-c", "gzip -c -- \"$1\" > \"$2\"", "sh", single_file, packed};
    case Format::none:
      break;
  }
  return {};
}

int from_kvarc(const std::string& tool, const std::string& in, const std::string& out,
               const std::string& dir, const std::string& stage) {
  const Format format = format_of(out);
  if (format == Format::none) {
    std::fprintf(
        stderr,
        "kvarc-wrap: unsupported convert output %s (.kvarc -> .tar/.tar.gz/.tgz/.zip/.gz)\n",
        out.c_str());
    return 2;
  }
  if (run_argv({program_path(tool), "-d", "-y", in, stage}) != 0 || interrupted()) return 2;

  std::string single_file;
  if (format == Format::gz) {
    const std::vector<std::string> files = regular_files_below(stage);
    if (files.size() != 1) {
      std::fprintf(stderr, "kvarc-wrap: %s holds %zu files; a .gz output takes exactly one\n",
                   in.c_str(), files.size());
      return 2;
    }
    single_file = files[0];
  }
  const std::string packed = dir + "/output" + std::string(suffix_of(format));
  const int rc = run_argv(pack_command(format, stage, packed, single_file));
  if (rc != 0) return rc;
  if (interrupted()) return 2;
  std::string reason;
  if (!move_into_place(packed, out, reason)) {
    std::fprintf(stderr, "kvarc-wrap: cannot write %s: %s\n", out.c_str(), reason.c_str());
    return 2;
  }
  return 0;
}

int convert_in_temp_dir(const std::string& tool, const std::string& in, const std::string& out,
                        bool in_is_kvarc) {
  std::string dir = std::string(kTempPrefix) + "XXXXXX";
  if (!make_temp_dir(dir)) {
    print_system_error(stderr, "mkdtemp", errno);
    return 2;
  }
  const ConversionDir conversion{dir};
  const std::string stage = dir + "/stage";
  make_dir(stage);
  return in_is_kvarc ? from_kvarc(tool, in, out, dir, stage) : to_kvarc(tool, in, out, dir, stage);
}

}  // namespace

int cmd_convert(const std::string& in, const std::string& out) {
  if (!is_regular_file(in)) {
    std::fprintf(stderr, "kvarc-wrap: convert input %s is not a file\n", in.c_str());
    return 2;
  }
  const bool in_is_kvarc = is_kvarc_name(in);
  if (in_is_kvarc == is_kvarc_name(out)) {
    std::fprintf(stderr, "kvarc-wrap: convert needs exactly one .kvarc side (got %s -> %s)\n",
                 in.c_str(), out.c_str());
    return 2;
  }
  if (!in_is_kvarc) {
    if (!is_usable_stem(stem_of(out, kKvarcSuffix))) {
      std::fprintf(stderr, "kvarc-wrap: convert output %s has no usable name\n", out.c_str());
      return 2;
    }
  }
  const std::string tool = find_kvarc();
  if (tool.empty()) {
    print_kvarc_not_found();
    return 2;
  }
  int rc = 0;
  {
    // An interruption ends the process here, once the conversion directory is gone.
    const InterruptHold hold;
    rc = convert_in_temp_dir(tool, in, out, in_is_kvarc);
  }
  if (rc == 0) std::printf("converted %s -> %s\n", in.c_str(), out.c_str());
  return rc;
}

void rm_rf(const std::string& dir) {
  if (!dir.starts_with(kTempPrefix) || dir.size() == kTempPrefix.size() ||
      has_separator(std::string_view(dir).substr(kTempPrefix.size())))
    return;
  remove_tree(dir);
}

}  // namespace kvarcwrap
