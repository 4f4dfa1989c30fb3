#include "tests/xwin32/layer_fixture.hpp"

#include <string>

using FreshProcess = LayerTest;

// One test on purpose: it relies on being the first to intern anything in this process.
TEST_F(FreshProcess, AtomsAreNumberedFrom100InOrderOfFirstUseAndOutliveTheDisplay) {
  EXPECT_EQ(XInternAtom(display, "BYTEOWL_FIRST", True), 0u);
  EXPECT_EQ(XGetAtomName(display, 100), nullptr);

  EXPECT_EQ(XInternAtom(display, "BYTEOWL_FIRST", False), 100u);
  EXPECT_EQ(XInternAtom(display, "BYTEOWL_FIRST", True), 100u);
  EXPECT_EQ(XInternAtom(display, "byteowl_first", True), 0u) << "names are case-sensitive";
  char* name = XGetAtomName(display, 100);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), "BYTEOWL_FIRST");
  XFree(name);
  EXPECT_EQ(XGetAtomName(display, 99), nullptr);
  EXPECT_EQ(XInternAtom(display, nullptr, False), 0u);

  // WM_QUIT becomes a close request; "WM_PROTOCOLS" is interned before "WM_DELETE_WINDOW".
  PostQuitMessage(0);
  auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, ClientMessage);
  EXPECT_EQ(events[0].xclient.window, 0u);
  EXPECT_EQ(events[0].xclient.message_type, 101u);
  EXPECT_EQ(events[0].xclient.format, 32);
  EXPECT_EQ(events[0].xclient.data.l[0], 102);
  EXPECT_EQ(XInternAtom(display, "WM_PROTOCOLS", True), 101u);
  EXPECT_EQ(XInternAtom(display, "WM_DELETE_WINDOW", True), 102u);

  XCloseDisplay(display);
  display = XOpenDisplay(nullptr);
  EXPECT_EQ(XInternAtom(display, "BYTEOWL_FIRST", True), 100u);
  EXPECT_EQ(XInternAtom(display, "BYTEOWL_SECOND", False), 103u);
}
