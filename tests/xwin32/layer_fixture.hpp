#pragma once
// Shared set-up for the layer's tests: a fresh display per test, closed afterwards, and access
// to the records behind the ids.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "xwin32/internal.hpp"

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override { display = XOpenDisplay(nullptr); }
  void TearDown() override {
    XCloseDisplay(display);
    BYTE released[256] = {};
    SetKeyboardState(released);
  }

  static DrawableImpl& record(XID id) {
    DrawableImpl* drawable = find_drawable(id);
    EXPECT_NE(drawable, nullptr) << "id " << id;
    return *drawable;
  }

  static HWND hwnd_of(Window w) { return record(w).hwnd.get(); }

  // Every queued event, oldest first, after pumping the window messages.
  std::vector<XEvent> take_events() {
    std::vector<XEvent> events;
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      events.push_back(event);
    }
    return events;
  }

  Display* display = nullptr;
};
