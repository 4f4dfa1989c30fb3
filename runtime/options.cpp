#include "runtime/options.hpp"

#include "runtime/design.hpp"
#include "runtime/option_text.hpp"
#include "runtime/theme.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

WfOptions g_opts;

namespace {

bool is_app_option(std::string_view a, const std::vector<std::string>& app_options) {
  for (const std::string& o : app_options) {
    if (a == o) return true;
    if (!o.empty() && o.back() == '=' && a.starts_with(o)) return true;
  }
  return false;
}

void print_unknown_theme(std::string_view key) {
  std::fprintf(stderr, "error: unknown theme '%.*s'\n", static_cast<int>(key.size()), key.data());
  std::fputs(wf_theme_list().c_str(), stderr);
}

// "WxH" as scanf's "%dx%d" reads it (blanks and a sign before each number), with nothing after
// the height. strtoll saturates where scanf's overflow is undefined (glibc wraps 4294967496 to
// 200), so a number too large for any type still lands outside the range.
bool geometry_valid(const std::string& value, std::int32_t& w, std::int32_t& h) {
  const char* p = value.c_str();
  char* end = nullptr;
  const long long width = std::strtoll(p, &end, 10);
  if (end == p || *end != 'x') return false;
  p = end + 1;
  const long long height = std::strtoll(p, &end, 10);
  if (end == p || *end != '\0') return false;
  if (width < kWfGeometryMin.width || width > kWfGeometryMax.width ||
      height < kWfGeometryMin.height || height > kWfGeometryMax.height)
    return false;
  w = static_cast<std::int32_t>(width);
  h = static_cast<std::int32_t>(height);
  return true;
}

// The accepted sizes as the usage and the error message give them: the two limits as WxH,
// smallest first, joined by "..".
std::string geometry_range() {
  const auto size_text = [](WfSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
  };
  return size_text(kWfGeometryMin) + ".." + size_text(kWfGeometryMax);
}

// The logging interval: any number above zero, infinity included. The console's own check
// (interval_positive_finite in app/console.cpp) also refuses infinity.
bool interval_positive(const std::string& value, double& seconds) {
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  if (*end != '\0' || !(v > 0.0)) return false;
  seconds = v;
  return true;
}

void apply_render_mode(const WfOptions& o) {
  if (o.prerender || o.render_mode == "prerender") {
    xf::render_mode_state() = xf::kRenderRetained;
    xf::prerender_state() = true;
  } else if (!o.render_mode.empty()) {
    xf::render_mode_state() = o.render_mode == "immediate" ? xf::kRenderImmediate
                              : o.render_mode == "dirty"   ? xf::kRenderDirty
                                                           : xf::kRenderRetained;
  }
}

}  // namespace

std::string wf_theme_list() {
  std::string text = "Available themes (--theme <name> or WRENFOLD_THEME=<name>):\n";
  for (const WfTheme& t : kWfThemes) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-20s %s (%s)\n", t.key, t.description,
                  t.dark ? "dark" : "light");
    text += line;
  }
  return text;
}

std::string wf_options_usage(const char* app_name, const char* app_help,
                             const std::vector<std::string>& log_columns) {
  std::string text = "usage: " + std::string(app_name) + " [common options] [app options]\n";
  if (app_help != nullptr && *app_help != '\0') text += std::string(app_help) + "\n";
  text +=
      "common options:\n"
      "  --help                 show this help and exit 0 (no GUI)\n"
      "  --version              print app name + version and exit 0\n"
      "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
      "  --theme=<name>         same; WRENFOLD_THEME env fallback, CLI wins\n"
      "  --geometry WxH         window size, " +
      geometry_range() +
      "\n"
      "  --fullscreen           fullscreen window\n"
      "  --screenshot FILE.png  capture own window after settle, then exit\n"
      "  --verbose / --quiet    log verbosity\n"
      "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
      "                         WRENFOLD_RENDER_MODE env fallback)\n"
      "  --prerender            retained + warm caches on first frame\n";
  if (log_columns.empty()) {
    text +=
        "  --logging/--interval   not supported by this app: one-shot file/content\n"
        "operation, no sampled state (see README)\n";
  } else {
    text += "  --logging FILE.csv     CSV log (append; header timestamp,app,event";
    for (const std::string& c : log_columns) text += "," + c;
    text += ")\n";
    text += "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  }
  return text;
}

namespace {

// One parse: the scan position over argv, what the messages need, and the options read so far.
struct Parse {
  int argc;
  char** argv;
  int i;
  const char* app_name;
  const char* version;
  const char* app_help;
  const std::vector<std::string>& log_columns;
  WfOptions& out;
  bool theme_from_cli = false;

  std::string_view arg() const { return argv[i]; }
  std::optional<std::string> take_value() { return ::take_value(argv, argc, i); }
  std::string usage() const { return wf_options_usage(app_name, app_help, log_columns); }
};

// What a rule leaves the parse to do.
enum class Step { kNext, kStop, kAnswered, kError };

Step fail(const Parse& p, const std::string& message) {
  std::fprintf(stderr, "error: %s\n%s", message.c_str(), p.usage().c_str());
  return Step::kError;
}

// "--logic" and everything after it belong to the logic commands; "--" and everything after
// it to the application, which reads the words after "--" as operands, never as options.
Step take_rest(Parse& p) {
  for (; p.i < p.argc; ++p.i) p.out.rest.emplace_back(p.argv[p.i]);
  return Step::kStop;
}

Step print_help(Parse& p) {
  std::fputs(p.usage().c_str(), stdout);
  return Step::kAnswered;
}

Step print_version(Parse& p) {
  std::printf("%s %s\n", p.app_name, p.version);
  return Step::kAnswered;
}

// A bare --theme followed by nothing or by another option lists the themes.
Step read_theme(Parse& p) {
  const bool listed = p.arg() == "--theme" &&
                      (p.i + 1 >= p.argc || std::string_view(p.argv[p.i + 1]).starts_with("--"));
  if (listed) {
    std::fputs(wf_theme_list().c_str(), stdout);
    return Step::kAnswered;
  }
  // "--theme=key" or "--theme key", the second now known to have its word.
  const std::string key = *p.take_value();
  p.out.theme = wf_theme_find(key);
  if (p.out.theme == nullptr) {
    print_unknown_theme(key);
    return Step::kError;
  }
  wf_theme_active_ref() = p.out.theme;
  p.theme_from_cli = true;
  return Step::kNext;
}

// The options that only set a field of WfOptions.
template <auto Field, auto Value>
Step set_field(Parse& p) {
  p.out.*Field = Value;
  return Step::kNext;
}

Step read_geometry(Parse& p) {
  auto value = p.take_value();
  if (!value) return fail(p, "--geometry needs WxH");
  if (!geometry_valid(*value, p.out.width, p.out.height))
    return fail(p, "invalid --geometry '" + *value + "' (want WxH, " + geometry_range() + ")");
  return Step::kNext;
}

Step read_screenshot(Parse& p) {
  auto value = p.take_value();
  if (!value || value->empty()) return fail(p, "--screenshot needs a file");
  p.out.screenshot = *value;
  return Step::kNext;
}

Step read_logging(Parse& p) {
  if (p.log_columns.empty()) return fail(p, "--logging not supported by this app");
  auto value = p.take_value();
  if (!value || value->empty()) return fail(p, "--logging needs a file");
  p.out.logging = *value;
  return Step::kNext;
}

Step read_interval(Parse& p) {
  if (p.log_columns.empty())
    return fail(p, "--interval not supported by this app (logging is N/A, see README)");
  auto value = p.take_value();
  if (!value) return fail(p, "--interval needs seconds");
  if (!interval_positive(*value, p.out.interval))
    return fail(p, "invalid --interval '" + *value + "' (must be a number > 0)");
  return Step::kNext;
}

Step read_render_mode(Parse& p) {
  auto value = p.take_value();
  if (!value || value->empty()) return fail(p, "--render-mode needs immediate|dirty|retained");
  if (*value != "immediate" && *value != "dirty" && *value != "retained" && *value != "prerender")
    return fail(p, "invalid --render-mode '" + *value + "' (want immediate|dirty|retained)");
  p.out.render_mode = *value;
  return Step::kNext;
}

struct OptionRule {
  std::string_view name;
  bool joined;  // also matches "name=value"
  Step (*apply)(Parse& p);
};

constexpr OptionRule kOptionRules[] = {
    {"--logic", false, take_rest},
    {"--", false, take_rest},
    {"--help", false, print_help},
    {"-h", false, print_help},
    {"--version", false, print_version},
    {"--theme", true, read_theme},
    {"--geometry", true, read_geometry},
    {"--fullscreen", false, set_field<&WfOptions::fullscreen, true>},
    {"--screenshot", true, read_screenshot},
    {"--verbose", false, set_field<&WfOptions::verbosity, 1>},
    {"--quiet", false, set_field<&WfOptions::verbosity, -1>},
    {"--logging", true, read_logging},
    {"--interval", true, read_interval},
    {"--prerender", false, set_field<&WfOptions::prerender, true>},
    {"--render-mode", true, read_render_mode},
};

const OptionRule* option_rule(std::string_view a) {
  for (const OptionRule& rule : kOptionRules)
    if (names_option(a, rule.name, rule.joined)) return &rule;
  return nullptr;
}

// Arguments no rule names: the application's own options and its other arguments.
Step keep_for_app(Parse& p, const std::vector<std::string>& app_options) {
  const std::string_view a = p.arg();
  if (a.starts_with("--") && !is_app_option(a, app_options))
    return fail(p, "unknown option " + std::string(a));
  p.out.rest.emplace_back(a);
  return Step::kNext;
}

}  // namespace

int wf_options_parse(int argc, char** argv, const char* app_name, const char* version,
                     const char* app_help, const std::vector<std::string>& app_options,
                     const std::vector<std::string>& log_columns, WfOptions& out) {
  Parse p{argc, argv, 1, app_name, version, app_help, log_columns, out};
  for (; p.i < argc; ++p.i) {
    const OptionRule* rule = option_rule(p.arg());
    const Step step = rule != nullptr ? rule->apply(p) : keep_for_app(p, app_options);
    if (step == Step::kAnswered) return kWfOptionsAnswered;
    if (step == Step::kError) return kWfOptionsError;
    if (step == Step::kStop) break;
  }

  if (!p.theme_from_cli) {
    const char* env = std::getenv("WRENFOLD_THEME");
    if (env != nullptr && *env != '\0') {
      out.theme = wf_theme_find(env);
      if (out.theme == nullptr) {
        print_unknown_theme(env);
        return kWfOptionsError;
      }
      wf_theme_active_ref() = out.theme;
    }
  }
  apply_render_mode(out);
  wf_apply_design(out.theme);
  return kWfOptionsContinue;
}
