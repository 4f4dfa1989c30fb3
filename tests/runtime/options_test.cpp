#include "runtime/options.hpp"
#include "runtime/design.hpp"
#include "runtime/theme.hpp"
#include "tests/support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> kAppOptions = {"--no-color", "--no-color=", "--width", "--logic"};

// Parses `args` (without argv[0]) into a fresh record with a clean environment.
int parse(std::vector<std::string> args, WfOptions& out,
          const std::vector<std::string>& log_columns = {}) {
  std::vector<char*> argv{const_cast<char*>("byteowl")};
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int rc = wf_options_parse(static_cast<int>(argv.size()), argv.data(), "byteowl", "1.0.0",
                                  nullptr, kAppOptions, log_columns, out);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return rc;
}

struct CleanEnv : testing::Test {
  void SetUp() override {
    test_support::set_env("WRENFOLD_THEME", nullptr);
    wf_theme_active_ref() = nullptr;
  }
};

using Options = CleanEnv;

}  // namespace

TEST_F(Options, CommonOptionsMayStandAnywhere) {
  WfOptions o;
  ASSERT_EQ(parse({"file.bin", "-n", "64", "--theme", "dracula", "--no-color=1"}, o), 0);
  EXPECT_EQ(o.rest, (std::vector<std::string>{"file.bin", "-n", "64", "--no-color=1"}));
  ASSERT_NE(o.theme, nullptr);
  EXPECT_STREQ(o.theme->key, "dracula");
  EXPECT_EQ(wf_theme_active_ref(), o.theme);
}

TEST_F(Options, LogicPassesEverythingAfterItVerbatim) {
  WfOptions o;
  ASSERT_EQ(parse({"--quiet", "--logic", "run", "--theme", "nord", "--bogus"}, o), 0);
  EXPECT_EQ(o.rest, (std::vector<std::string>{"--logic", "run", "--theme", "nord", "--bogus"}));
  EXPECT_EQ(o.theme, nullptr);
  EXPECT_EQ(o.verbosity, -1);
}

TEST_F(Options, DoubleDashKeepsItselfAndEverythingAfterItForTheApplication) {
  WfOptions o;
  ASSERT_EQ(parse({"-n", "4", "--", "--theme", "nord", "--help", "--bogus", "--"}, o), 0);
  EXPECT_EQ(o.rest, (std::vector<std::string>{"-n", "4", "--", "--theme", "nord", "--help",
                                              "--bogus", "--"}));
  EXPECT_EQ(o.theme, nullptr);
  WfOptions value;
  ASSERT_EQ(parse({"--screenshot", "--", "f"}, value), 0);  // a value, not the end of options
  EXPECT_EQ(value.screenshot, "--");
  EXPECT_EQ(value.rest, (std::vector<std::string>{"f"}));
}

TEST_F(Options, ValuesFollowTheValueRule) {
  WfOptions o;
  ASSERT_EQ(
      parse({"--screenshot", "--fullscreen", "--geometry=640x480", "--render-mode", "dirty"}, o),
      0);
  EXPECT_EQ(o.screenshot, "--fullscreen");
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.render_mode, "dirty");
  EXPECT_EQ(xf::render_mode_state(), xf::kRenderDirty);
}

// Numbers beyond every integer type must not wrap into the range: 4294967496 is 2^32 + 200.
TEST_F(Options, GeometryNumbersAreReadWholeAndNeverWrap) {
  struct Row {
    const char* value;
    int rc;
    std::int32_t width, height;
  };
  const Row rows[] = {
      {"800x600", 0, 800, 600},
      {" 800x+600", 0, 800, 600},
      {"4294967496x600", 2, 0, 0},
      {"800x4294967446", 2, 0, 0},
      {"-4294966496x600", 2, 0, 0},
      {"18446744073709552816x600", 2, 0, 0},
      {"800x99999999999999999999999999", 2, 0, 0},
      {"800 x600", 2, 0, 0},
      {"800x600 ", 2, 0, 0},
      {"x600", 2, 0, 0},
  };
  for (const Row& row : rows) {
    WfOptions o;
    EXPECT_EQ(parse({std::string("--geometry=") + row.value}, o), row.rc) << row.value;
    EXPECT_EQ(o.width, row.width) << row.value;
    EXPECT_EQ(o.height, row.height) << row.value;
  }
}

TEST_F(Options, GeometryAcceptsBothLimitsAndNothingBeyondEither) {
  const WfSize lo = kWfGeometryMin;
  const WfSize hi = kWfGeometryMax;
  const struct {
    WfSize size;
    int rc;
  } rows[] = {
      {lo, 0},
      {hi, 0},
      {{lo.width - 1, lo.height}, 2},
      {{lo.width, lo.height - 1}, 2},
      {{hi.width + 1, hi.height}, 2},
      {{hi.width, hi.height + 1}, 2},
  };
  for (const auto& row : rows) {
    const std::string value =
        std::to_string(row.size.width) + "x" + std::to_string(row.size.height);
    WfOptions o;
    EXPECT_EQ(parse({"--geometry", value}, o), row.rc) << value;
    if (row.rc == 0) {
      EXPECT_EQ(o.width, row.size.width) << value;
      EXPECT_EQ(o.height, row.size.height) << value;
    }
  }
}

TEST_F(Options, PrerenderMeansRetained) {
  WfOptions o;
  xf::prerender_state() = false;
  ASSERT_EQ(parse({"--render-mode=prerender"}, o), 0);
  EXPECT_EQ(xf::render_mode_state(), xf::kRenderRetained);
  EXPECT_TRUE(xf::prerender_state());
}

TEST_F(Options, AnErrorLeavesRenderModeAlone) {
  WfOptions o;
  xf::render_mode_state() = xf::kRenderImmediate;
  EXPECT_EQ(parse({"--render-mode", "dirty", "--bogus"}, o), 2);
  EXPECT_EQ(xf::render_mode_state(), xf::kRenderImmediate);
  xf::render_mode_state() = xf::kRenderRetained;
}

TEST_F(Options, IntervalRulesWithLogColumns) {
  struct Row {
    const char* value;
    int rc;
  };
  for (Row row : {Row{"0", 2}, Row{"-1", 2}, Row{"5s", 2}, Row{"", 2}, Row{"0.25", 0}}) {
    WfOptions o;
    EXPECT_EQ(parse({std::string("--interval=") + row.value}, o, {"bytes"}), row.rc) << row.value;
    if (row.rc == 0) {
      EXPECT_DOUBLE_EQ(o.interval, 0.25);
    }
  }
  WfOptions o;
  EXPECT_EQ(parse({"--logging", "log.csv"}, o, {"bytes"}), 0);
  EXPECT_EQ(o.logging, "log.csv");
}

TEST_F(Options, VariableThemeIsReadOnlyWithoutACommandLineTheme) {
  test_support::set_env("WRENFOLD_THEME", "solarized-light");
  WfOptions from_env;
  ASSERT_EQ(parse({}, from_env), 0);
  ASSERT_NE(from_env.theme, nullptr);
  EXPECT_STREQ(from_env.theme->key, "solarized-light");
  WfOptions from_cli;
  ASSERT_EQ(parse({"--theme=nord"}, from_cli), 0);
  EXPECT_STREQ(from_cli.theme->key, "nord");
}

TEST(OptionsUsage, ListsLogColumnsWhenThereAreSome) {
  const std::string text = wf_options_usage("app", "extra line", {"a", "b"});
  EXPECT_EQ(
      text.rfind("usage: app [common options] [app options]\nextra line\ncommon options:\n", 0),
      0u);
  EXPECT_NE(
      text.find("  --logging FILE.csv     CSV log (append; header timestamp,app,event,a,b)\n"
                "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n"),
      std::string::npos);
  EXPECT_EQ(text.find("not supported"), std::string::npos);
}
