// GoogleTest comes before Xlib, whose None and Bool macros clash with it.
#include <gtest/gtest.h>

#include "toolkit/retained.hpp"

#include "runtime/design.hpp"
#include "tests/toolkit/x_display.hpp"

#include <algorithm>

using toolkit_test::display;
using toolkit_test::fill;
using toolkit_test::kWindowX;
using toolkit_test::kWindowY;
using toolkit_test::read_pixels;
using toolkit_test::screen;
using toolkit_test::ScopedWindow;

namespace {

constexpr std::uint32_t kFrame = 0xC03020;
constexpr std::uint32_t kDamage = 0x2030C0;
constexpr int kW = 200;
constexpr int kH = 150;

// Each test starts from an empty scene in its mode and puts the mode back afterwards.
class SceneTest {
 protected:
  void start(std::int32_t mode) {
    saved_mode_ = xf::render_mode_state();
    xf::render_mode_state() = mode;
    reset_scene();
  }
  void finish() {
    reset_scene();
    xf::render_mode_state() = saved_mode_;
  }
  static void reset_scene() {
    xf::RetainedScene& scene = xf::retained_scene();
    if (scene.pixmap != 0) XFreePixmap(display(), scene.pixmap);
    scene = {};
  }
  // Draws a frame, asks for a presentation and captures, as the window's redraw does.
  static void capture_frame(Window w) {
    fill(w, kFrame, 0, 0, kW, kH);
    XFlush(display());
    xf::retained_capture(display(), w);
  }
  std::int32_t saved_mode_ = xf::kRenderRetained;
};

// Every render mode.
class Retained : public SceneTest, public testing::TestWithParam<std::int32_t> {
 protected:
  void SetUp() override { start(GetParam()); }
  void TearDown() override { finish(); }
};

// The modes that keep a scene: dirty and retained.
class KeptScene : public Retained {};

class DirtyScene : public SceneTest, public testing::Test {
 protected:
  void SetUp() override { start(xf::kRenderDirty); }
  void TearDown() override { finish(); }
};

std::string mode_name(const testing::TestParamInfo<std::int32_t>& info) {
  switch (info.param) {
    case xf::kRenderImmediate:
      return "Immediate";
    case xf::kRenderDirty:
      return "Dirty";
    default:
      return "Retained";
  }
}

std::size_t count(const std::vector<std::uint32_t>& pixels, std::uint32_t value) {
  return std::size_t(std::count(pixels.begin(), pixels.end(), value));
}

}  // namespace

TEST_P(Retained, FirstExposeAlwaysRedrawsAndArmsTheCapture) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_capture(display(), window.id());
  EXPECT_EQ(xf::retained_scene().pixmap, Pixmap(0)) << "nothing captured before a request";
  EXPECT_FALSE(xf::retained_present(display(), window.id(), 0, 0, kW, kH));
  EXPECT_TRUE(xf::retained_scene().requested);
  capture_frame(window.id());
  const bool immediate = GetParam() == xf::kRenderImmediate;
  EXPECT_EQ(xf::retained_scene().valid, !immediate);
  EXPECT_EQ(xf::retained_scene().pixmap == 0, immediate);
  if (!immediate) {
    EXPECT_EQ(xf::retained_scene().width, kW);
    EXPECT_EQ(xf::retained_scene().height, kH);
    EXPECT_EQ(xf::retained_scene().window, window.id());
  }
}

TEST_P(Retained, ExposeIsRepaintedFromTheLastFrame) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  capture_frame(window.id());
  fill(window.id(), kDamage, 0, 0, kW, kH);
  const bool served = xf::retained_present(display(), window.id(), 10, 20, 30, 40);
  XSync(display(), False);
  const auto got = read_pixels(window.id(), 0, 0, kW, kH);
  switch (GetParam()) {
    case xf::kRenderImmediate:
      EXPECT_FALSE(served);
      EXPECT_EQ(count(got, kDamage), got.size());
      break;
    case xf::kRenderDirty:
      EXPECT_TRUE(served);
      EXPECT_EQ(count(got, kFrame), 30u * 40u);
      for (int y = 20; y < 60; ++y)
        for (int x = 10; x < 40; ++x) ASSERT_EQ(got[std::size_t(y) * kW + x], kFrame);
      break;
    default:
      EXPECT_TRUE(served);
      EXPECT_EQ(count(got, kFrame), got.size()) << "the whole frame comes back";
  }
}

TEST_F(DirtyScene, RectangleIsClippedToTheScene) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  capture_frame(window.id());
  fill(window.id(), kDamage, 0, 0, kW, kH);
  EXPECT_TRUE(xf::retained_present(display(), window.id(), kW + 10, 0, 50, 50));
  XSync(display(), False);
  EXPECT_EQ(count(read_pixels(window.id(), 0, 0, kW, kH), kDamage), std::size_t(kW) * kH);
  EXPECT_TRUE(xf::retained_present(display(), window.id(), -10, -10, 20, 30));
  XSync(display(), False);
  EXPECT_EQ(count(read_pixels(window.id(), 0, 0, kW, kH), kFrame), 10u * 20u);
}

TEST_F(DirtyScene, EmptyRectangleAsksForTheWholeFrame) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  capture_frame(window.id());
  for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}}) {
    fill(window.id(), kDamage, 0, 0, kW, kH);
    EXPECT_TRUE(xf::retained_present(display(), window.id(), 5, 5, w, h));
    XSync(display(), False);
    EXPECT_EQ(count(read_pixels(window.id(), 0, 0, kW, kH), kFrame), std::size_t(kW) * kH)
        << w << "x" << h;
  }
}

TEST_P(KeptScene, ResizeForcesARedrawAndANewPixmap) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  capture_frame(window.id());
  ASSERT_TRUE(xf::retained_scene().valid);
  XResizeWindow(display(), window.id(), kW + 50, kH);
  XSync(display(), False);
  EXPECT_FALSE(xf::retained_present(display(), window.id(), 0, 0, 10, 10));
  EXPECT_FALSE(xf::retained_scene().valid);
  xf::retained_capture(display(), window.id());
  EXPECT_TRUE(xf::retained_scene().valid);
  EXPECT_EQ(xf::retained_scene().width, kW + 50);
  EXPECT_TRUE(xf::retained_present(display(), window.id(), 0, 0, 10, 10));
}

TEST_P(KeptScene, AnotherWindowIsNotServedFromTheScene) {
  ScopedWindow first(kWindowX, kWindowY, kW, kH, kDamage);
  ScopedWindow second(kWindowX + kW + 20, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), first.id(), 0, 0, kW, kH);
  capture_frame(first.id());
  EXPECT_FALSE(xf::retained_present(display(), second.id(), 0, 0, kW, kH));
  const Pixmap kept = xf::retained_scene().pixmap;
  capture_frame(second.id());
  EXPECT_EQ(xf::retained_scene().window, second.id());
  EXPECT_EQ(xf::retained_scene().pixmap, kept) << "same size: the pixmap is reused";
  EXPECT_TRUE(xf::retained_present(display(), second.id(), 0, 0, kW, kH));
  EXPECT_FALSE(xf::retained_present(display(), first.id(), 0, 0, kW, kH));
}

TEST_P(KeptScene, UnmappedWindowIsNotCaptured) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  XUnmapWindow(display(), window.id());
  XSync(display(), False);
  xf::retained_capture(display(), window.id());
  EXPECT_EQ(xf::retained_scene().pixmap, Pixmap(0));
  EXPECT_FALSE(xf::retained_scene().valid);
}

// The X server keeps no pixels of a window where it cannot be seen; these three run on Linux
// only, since the layer's windows keep back buffers that always hold the whole frame.
TEST_P(KeptScene, ACoveredPartLeavesTheCaptureIncomplete) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  {
    ScopedWindow cover(kWindowX + 50, kWindowY + 40, 60, 50, kDamage);
    capture_frame(window.id());
    EXPECT_FALSE(xf::retained_scene().valid);
    EXPECT_FALSE(xf::retained_present(display(), window.id(), 0, 0, kW, kH));
  }
  capture_frame(window.id());
  EXPECT_TRUE(xf::retained_scene().valid);
  fill(window.id(), kDamage, 0, 0, kW, kH);
  EXPECT_TRUE(xf::retained_present(display(), window.id(), 0, 0, kW, kH));
  XSync(display(), False);
  const auto got = read_pixels(window.id(), 0, 0, kW, kH);
  EXPECT_EQ(count(got, kFrame), got.size()) << "the frame drawn once the cover was gone";
}

TEST_P(KeptScene, AWindowPartlyOffTheScreenLeavesTheCaptureIncomplete) {
  ScopedWindow window(WFXDisplayWidth(display(), screen()) - kW / 2, kWindowY, kW, kH, kDamage);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  capture_frame(window.id());
  EXPECT_FALSE(xf::retained_scene().valid);
  XMoveWindow(display(), window.id(), kWindowX, kWindowY);
  XSync(display(), False);
  capture_frame(window.id());
  EXPECT_TRUE(xf::retained_scene().valid);
}

TEST_P(KeptScene, AnExposureQueuedBeforeTheCopyLeavesTheCaptureIncomplete) {
  ScopedWindow window(kWindowX, kWindowY, kW, kH, kDamage);
  XSelectInput(display(), window.id(), ExposureMask);
  xf::retained_present(display(), window.id(), 0, 0, kW, kH);
  { ScopedWindow cover(kWindowX + 50, kWindowY + 40, 60, 50, kDamage); }
  XSync(display(), False);  // the uncovered part's exposure is queued now
  capture_frame(window.id());
  EXPECT_FALSE(xf::retained_scene().valid);
  XEvent event;
  while (XCheckTypedEvent(display(), Expose, &event)) {
  }
  capture_frame(window.id());
  EXPECT_TRUE(xf::retained_scene().valid);
}

INSTANTIATE_TEST_SUITE_P(Modes, Retained,
                         testing::Values(xf::kRenderImmediate, xf::kRenderDirty,
                                         xf::kRenderRetained),
                         mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, KeptScene, testing::Values(xf::kRenderDirty, xf::kRenderRetained),
                         mode_name);
