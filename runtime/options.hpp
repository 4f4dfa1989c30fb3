#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WfTheme;

// The common options every application of the family accepts in front of its own.
struct WfOptions {
  const WfTheme* theme = nullptr;
  std::int32_t width = 0;  // 0: the application's default size
  std::int32_t height = 0;
  bool fullscreen = false;
  std::string screenshot;      // empty: not asked for
  std::int32_t verbosity = 0;  // 1 verbose, 0 normal, -1 quiet
  std::string logging;
  double interval = 5.0;    // seconds between log samples
  std::string render_mode;  // "immediate", "dirty", "retained", "prerender" or empty
  bool prerender = false;
  std::vector<std::string> rest;  // the application's own arguments, in order
};

extern WfOptions g_opts;

// The window sizes --geometry accepts, in pixels, both ends included.
struct WfSize {
  std::int32_t width;
  std::int32_t height;
};
inline constexpr WfSize kWfGeometryMin{200, 150};
inline constexpr WfSize kWfGeometryMax{7680, 4320};

// Result of wf_options_parse.
inline constexpr int kWfOptionsContinue = 0;
inline constexpr int kWfOptionsAnswered = 1;  // help, version or theme list printed
inline constexpr int kWfOptionsError = 2;     // message already on standard error

int wf_options_parse(int argc, char** argv, const char* app_name, const char* version,
                     const char* app_help, const std::vector<std::string>& app_options,
                     const std::vector<std::string>& log_columns, WfOptions& out);

std::string wf_options_usage(const char* app_name, const char* app_help,
                             const std::vector<std::string>& log_columns);

// "Available themes ..." followed by one line per built-in theme.
std::string wf_theme_list();
