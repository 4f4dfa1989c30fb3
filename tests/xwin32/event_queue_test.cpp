#include "tests/xwin32/layer_fixture.hpp"

#include <chrono>
#include <thread>

namespace {

// Queues one event of the given type the way the window procedure does.
unsigned long queue_event(int type) {
  std::lock_guard lock(g_mu);
  return enqueue(blank_event(type));
}

std::vector<int> types_of(const std::vector<XEvent>& events) {
  std::vector<int> types;
  for (const XEvent& event : events) types.push_back(event.type);
  return types;
}

}  // namespace

using EventQueue = LayerTest;

TEST_F(EventQueue, EnqueueNumbersEventsAndStampsTheDisplay) {
  XEvent event = blank_event(KeyPress);
  event.xany.send_event = True;
  event.xany.display = nullptr;
  unsigned long serial;
  {
    std::lock_guard lock(g_mu);
    serial = enqueue(event);
  }
  EXPECT_EQ(serial, g_serial);
  XEvent out;
  XNextEvent(display, &out);
  EXPECT_EQ(out.xany.serial, serial);
  EXPECT_EQ(out.xany.send_event, False);
  EXPECT_EQ(out.xany.display, display);
  EXPECT_EQ(queue_event(Expose), serial + 1);
}

TEST_F(EventQueue, PeekThenNextYieldTheSameEventTwice) {
  const unsigned long first = queue_event(Expose);
  queue_event(KeyPress);
  XEvent peeked, taken;
  EXPECT_EQ(XPeekEvent(display, &peeked), 0);
  EXPECT_EQ(XPending(display), 2);
  EXPECT_EQ(XNextEvent(display, &taken), 0);
  EXPECT_EQ(peeked.xany.serial, first);
  EXPECT_EQ(taken.xany.serial, first);
  EXPECT_EQ(taken.type, Expose);
  EXPECT_EQ(XPending(display), 1);
}

TEST_F(EventQueue, CheckTypedEventTakesTheOldestMatchAndKeepsTheRestInOrder) {
  const unsigned long first = queue_event(Expose);
  const unsigned long key = queue_event(KeyPress);
  const unsigned long second = queue_event(Expose);
  XEvent out;
  ASSERT_EQ(XCheckTypedEvent(display, Expose, &out), True);
  EXPECT_EQ(out.xany.serial, first);
  EXPECT_EQ(XCheckTypedEvent(display, ButtonPress, &out), False);
  const auto rest = take_events();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].xany.serial, key);
  EXPECT_EQ(rest[1].xany.serial, second);
}

TEST_F(EventQueue, CheckTypedEventFindsClientMessages) {
  queue_event(ClientMessage);
  XEvent out;
  EXPECT_EQ(XCheckTypedEvent(display, ClientMessage, &out), True);
  EXPECT_EQ(out.type, ClientMessage);
}

TEST_F(EventQueue, CheckMaskEventMatchesEachKindByItsOwnMaskOnly) {
  const struct {
    int type;
    long mask;
  } kinds[] = {
      {KeyPress, KeyPressMask},
      {KeyRelease, KeyReleaseMask},
      {ButtonPress, ButtonPressMask},
      {ButtonRelease, ButtonReleaseMask},
      {MotionNotify, PointerMotionMask},
      {Expose, ExposureMask},
      {ConfigureNotify, StructureNotifyMask},
  };
  for (const auto& kind : kinds) {
    queue_event(kind.type);
    XEvent out;
    EXPECT_EQ(XCheckMaskEvent(display, ~kind.mask, &out), False) << kind.type;
    ASSERT_EQ(XCheckMaskEvent(display, kind.mask, &out), True) << kind.type;
    EXPECT_EQ(out.type, kind.type);
  }
}

TEST_F(EventQueue, CheckMaskEventNeverReturnsClientMessages) {
  queue_event(ClientMessage);
  const unsigned long motion = queue_event(MotionNotify);
  const unsigned long key = queue_event(KeyPress);
  XEvent out;
  ASSERT_EQ(XCheckMaskEvent(display, KeyPressMask | PointerMotionMask, &out), True);
  EXPECT_EQ(out.xany.serial, motion);
  ASSERT_EQ(XCheckMaskEvent(display, ~0L, &out), True);
  EXPECT_EQ(out.xany.serial, key);
  EXPECT_EQ(XCheckMaskEvent(display, ~0L, &out), False);
  EXPECT_EQ(types_of(take_events()), std::vector<int>{ClientMessage});
}

TEST_F(EventQueue, SyncDiscardsOnlyWhenAsked) {
  queue_event(Expose);
  queue_event(KeyPress);
  EXPECT_EQ(XSync(display, False), 0);
  EXPECT_EQ(XPending(display), 2);
  EXPECT_EQ(XSync(display, True), 0);
  EXPECT_EQ(XPending(display), 0);
}

TEST_F(EventQueue, EventsWithoutADisplayAreDroppedButUseUpSerials) {
  XCloseDisplay(display);
  const unsigned long before = g_serial;
  EXPECT_EQ(queue_event(Expose), before + 1);
  EXPECT_EQ(queue_event(Expose), before + 2);
  EXPECT_EQ(XPending(nullptr), 0);
  XEvent out;
  EXPECT_EQ(XCheckTypedEvent(nullptr, Expose, &out), False);
  display = XOpenDisplay(nullptr);
  EXPECT_EQ(XPending(display), 0);
  queue_event(KeyPress);
  XNextEvent(display, &out);
  EXPECT_EQ(out.xany.serial, before + 3);
}

TEST_F(EventQueue, QuitMessageBecomesACloseRequestOfWindowZero) {
  PostQuitMessage(3);
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  const XClientMessageEvent& close = events[0].xclient;
  EXPECT_EQ(close.type, ClientMessage);
  EXPECT_EQ(close.window, 0u);
  EXPECT_EQ(close.message_type, XInternAtom(display, "WM_PROTOCOLS", True));
  EXPECT_EQ(close.format, 32);
  EXPECT_EQ(static_cast<Atom>(close.data.l[0]), XInternAtom(display, "WM_DELETE_WINDOW", True));
  EXPECT_EQ(close.data.l[1], 0);
}

TEST_F(EventQueue, NextEventWaitsForAMessageFromAnotherThread) {
  const Window w = XCreateSimpleWindow(display, 1, 0, 0, 50, 50, 0, 0, 0);
  HWND window = hwnd_of(w);
  take_events();
  std::thread poster([window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  const auto start = std::chrono::steady_clock::now();
  XEvent out;
  XNextEvent(display, &out);
  const auto waited = std::chrono::steady_clock::now() - start;
  poster.join();
  EXPECT_EQ(out.type, ClientMessage);
  EXPECT_EQ(out.xclient.window, w);
  EXPECT_GE(waited, std::chrono::milliseconds(150));
}
