// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include "runtime/common_thread.hpp"
#include "runtime/options.hpp"
#include "runtime/screenshot.hpp"
#include "tests/runtime/png_test_reader.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

constexpr unsigned long kTeal = 0x336699;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_test_display() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr) {
    ADD_FAILURE() << "DISPLAY is not set: these tests need an X server (Xvfb)";
    return nullptr;
  }
  DisplayPtr display(XOpenDisplay(name));
  if (!display) ADD_FAILURE() << "cannot open display " << name;
  return display;
}

// A window filled with `background` by the server, mapped and exposed.
Window make_window(Display* d, unsigned width, unsigned height, unsigned long background,
                   bool map) {
  const Window w =
      XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0, background);
  if (map) {
    XSelectInput(d, w, ExposureMask);
    XMapWindow(d, w);
    XEvent event;
    XWindowEvent(d, w, ExposureMask, &event);
  }
  XSync(d, False);
  return w;
}

std::string fresh_dir(const std::string& name) {
  const std::filesystem::path dir = "screenshot_test_out_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.generic_string();
}

void expect_solid(const DecodedPng& png, std::uint32_t width, std::uint32_t height,
                  unsigned long rgb) {
  ASSERT_EQ(png.error, "");
  EXPECT_EQ(png.width, width);
  EXPECT_EQ(png.height, height);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < png.rgb.size(); i += 3) {
    wrong += png.rgb[i] != ((rgb >> 16) & 0xFF) || png.rgb[i + 1] != ((rgb >> 8) & 0xFF) ||
             png.rgb[i + 2] != (rgb & 0xFF);
  }
  EXPECT_EQ(wrong, 0u) << "pixels that are not the window's background";
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

TEST(Screenshot, CapturesTheWindowAtItsOwnSize) {
  const DisplayPtr display = open_test_display();
  ASSERT_TRUE(display);
  const Window w = make_window(display.get(), 64, 48, kTeal, true);
  const std::string path = fresh_dir("teal") + "/shots/win.png";
  std::string error;
  // The size passed in is only a fallback; the window's own attributes win.
  ASSERT_TRUE(wf_screenshot_window(display.get(), w, 5, 5, path, error)) << error;
  expect_solid(decode_stored_png(read_file_bytes(path)), 64, 48, kTeal);
}

TEST(Screenshot, BlackWindowFailsAfterThreeCaptures) {
  const DisplayPtr display = open_test_display();
  ASSERT_TRUE(display);
  const Window w = make_window(display.get(), 32, 32, 0x000000, true);
  const std::string path = fresh_dir("black") + "/win.png";
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wf_screenshot_window(display.get(), w, 0, 0, path, error));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(error, "screenshot is solid black after retries");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Screenshot, UnreadableWindowReportsXGetImage) {
  const DisplayPtr display = open_test_display();
  ASSERT_TRUE(display);
  // An unmapped window has no contents to read; the server answers with an error.
  const Window w = make_window(display.get(), 32, 32, kTeal, false);
  const auto previous = XSetErrorHandler(ignore_x_errors);
  const std::string path = fresh_dir("unmapped") + "/win.png";
  std::string error;
  EXPECT_FALSE(wf_screenshot_window(display.get(), w, 0, 0, path, error));
  XSetErrorHandler(previous);
  EXPECT_EQ(error, "XGetImage failed");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Screenshot, UnwritablePathIsReported) {
  const DisplayPtr display = open_test_display();
  ASSERT_TRUE(display);
  const Window w = make_window(display.get(), 16, 16, kTeal, true);
  std::string error;
  EXPECT_FALSE(wf_screenshot_window(display.get(), w, 0, 0, "/dev/full", error));
  EXPECT_EQ(error, "cannot write screenshot /dev/full");
}

struct StartCase {
  const char* name;
  int verbosity;
  bool writable;
  unsigned width;  // beyond 120 wider than any test screen, which the server cannot read back
  int status;
};

class ScreenshotThread : public testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The whole window-run path: the thread captures the live window while the main thread keeps
// waiting for events on its connection, then ends the process. A refused capture must come
// back to the thread as a failure even when the main thread is the one that reads the error.
TEST_P(ScreenshotThread, CapturesTheRunningWindowAndEnds) {
  const StartCase& c = GetParam();
  const std::string dir = fresh_dir(std::string("thread_") + c.name);
  const std::string path = c.writable ? dir + "/out/win.png" : "/dev/full";
  const bool on_screen = c.width <= 120;
  const std::string expected_stderr = !on_screen    ? "^error: XGetImage failed\n$"
                                      : !c.writable ? "^error: cannot write screenshot /dev/full\n$"
                                      : c.verbosity < 0 ? "^$"
                                                        : "^screenshot written to " + path + "\n$";
  EXPECT_EXIT(
      {
        XInitThreads();
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Display* d = XOpenDisplay(nullptr);
        if (d == nullptr) std::_Exit(9);
        const Window w = make_window(d, c.width, 80, kTeal, false);
        g_opts.screenshot = path;
        g_opts.verbosity = c.verbosity;
        wf_start_common(d, w);
        XSelectInput(d, w, ExposureMask);
        XMapWindow(d, w);
        for (;;) {
          XEvent event;
          XNextEvent(d, &event);
        }
      },
      testing::ExitedWithCode(c.status), expected_stderr);
  if (c.writable && on_screen)
    expect_solid(decode_stored_png(read_file_bytes(path)), 120, 80, kTeal);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ScreenshotThread,
                         testing::Values(StartCase{"normal", 0, true, 120, 0},
                                         StartCase{"quiet", -1, true, 120, 0},
                                         StartCase{"unwritable", 0, false, 120, 1},
                                         StartCase{"off_screen", 0, true, 16384, 1}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                           return std::string(info.param.name);
                         });
