#include "tests/xwin32/layer_fixture.hpp"

#include <string>

namespace {

// Sets the thread's keyboard state: each listed key down, Caps Lock toggled when asked.
void set_keys(std::initializer_list<int> down, bool caps_lock = false) {
  BYTE keyboard[256] = {};
  for (int key : down) keyboard[key] = 0x80;
  if (caps_lock) keyboard[VK_CAPITAL] = 0x01;
  ASSERT_TRUE(SetKeyboardState(keyboard));
}

// lParam of a key message: repeat count 1, the key's scan code, optionally the extended flag.
LPARAM key_lparam(UINT virtual_key, bool extended = false) {
  const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
  return static_cast<LPARAM>(1 | (scan << 16) | (extended ? 1u << 24 : 0u));
}

// The record the window procedure kept for `event`, or null when the store holds none.
const KeyRecord* record_of(const XEvent& event) {
  const auto hit = g_key_records.find(static_cast<std::uint32_t>(event.xany.serial));
  return hit == g_key_records.end() ? nullptr : &hit->second;
}

KeySym keysym_of(const XEvent& event) {
  const KeyRecord* record = record_of(event);
  return record ? record->keysym : NoSymbol;
}

std::string text_of(const XEvent& event) {
  const KeyRecord* record = record_of(event);
  return record ? record->text : "<no record>";
}

}  // namespace

class WndProc : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    window = XCreateSimpleWindow(display, 1, 40, 40, 320, 240, 0, 0, 0x202020);
    ASSERT_NE(window, 0u);
    // Left unmapped: without a window manager Wine waits 2 s for every mapped window to be
    // withdrawn when it is destroyed. Messages reach hidden windows all the same.
    hwnd = hwnd_of(window);
    XSync(display, True);
  }

  // Delivers a message the way the layer runs its window procedure: under the layer's lock.
  void send(UINT message, WPARAM wparam, LPARAM lparam) {
    std::lock_guard lock(g_mu);
    SendMessageW(hwnd, message, wparam, lparam);
  }

  POINT to_screen(int x, int y) {
    POINT point{x, y};
    ClientToScreen(hwnd, &point);
    return point;
  }

  Window window = 0;
  HWND hwnd = nullptr;
};

TEST_F(WndProc, KeyPressCarriesTheKeysymTheModifiersAndTheTypedText) {
  const struct {
    UINT virtual_key;
    std::initializer_list<int> down;
    bool caps_lock;
    bool extended;
    KeySym keysym;
    unsigned int state;
    const char* text;
  } cases[] = {
      {'A', {}, false, false, XK_a, 0, "a"},
      {'A', {VK_SHIFT}, false, false, XK_A, ShiftMask, "A"},
      {'A', {}, true, false, XK_A, LockMask, "A"},
      {'A', {VK_SHIFT}, true, false, XK_a, ShiftMask | LockMask, "a"},
      {'7', {VK_SHIFT}, false, false, XK_7, ShiftMask, nullptr},
      {'2', {VK_SHIFT}, false, false, XK_2, ShiftMask, nullptr},
      {VK_RETURN, {}, false, false, XK_Return, 0, "\r"},
      {VK_RETURN, {}, false, true, XK_KP_Enter, 0, "\r"},
      {VK_TAB, {}, false, false, XK_Tab, 0, "\t"},
      {VK_TAB, {VK_SHIFT}, false, false, XK_ISO_Left_Tab, ShiftMask, nullptr},
      {VK_SPACE, {VK_CONTROL}, false, false, XK_space, ControlMask, nullptr},
      {VK_LEFT, {}, false, true, XK_Left, 0, ""},
      {VK_DELETE, {}, false, true, XK_Delete, 0, nullptr},
      {VK_F1, {}, false, false, XK_F1, 0, ""},
      {VK_F24, {}, false, false, XK_F24, 0, ""},
      {VK_NUMPAD7, {}, false, false, XK_KP_7, 0, nullptr},
      {VK_DIVIDE, {}, false, true, XK_KP_Divide, 0, nullptr},
      {VK_OEM_1, {VK_SHIFT}, false, false, XK_colon, ShiftMask, nullptr},
      {VK_OEM_7, {}, false, false, XK_apostrophe, 0, nullptr},
      {VK_OEM_3, {VK_SHIFT}, false, false, XK_asciitilde, ShiftMask, nullptr},
      {VK_MENU, {VK_MENU}, false, false, XK_Alt_L, Mod1Mask, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "virtual key 0x" << std::hex << c.virtual_key);
    set_keys(c.down, c.caps_lock);
    send(WM_KEYDOWN, c.virtual_key, key_lparam(c.virtual_key, c.extended));
    const auto events = take_events();
    ASSERT_EQ(events.size(), 1u);
    const XKeyEvent& key = events[0].xkey;
    EXPECT_EQ(key.type, KeyPress);
    EXPECT_EQ(key.window, window);
    EXPECT_EQ(key.keycode, c.virtual_key);
    EXPECT_EQ(key.state, c.state);
    EXPECT_EQ(key.root, 1u);
    EXPECT_EQ(key.same_screen, True);
    EXPECT_EQ(keysym_of(events[0]), c.keysym);
    if (c.text) {
      EXPECT_EQ(text_of(events[0]), c.text);
    }
  }
}

TEST_F(WndProc, ShiftedDigitTypesTheLayoutsCharacterNotTheDigit) {
  set_keys({VK_SHIFT});
  send(WM_KEYDOWN, '2', key_lparam('2'));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(keysym_of(events[0]), static_cast<KeySym>(XK_2));
  const std::string text = text_of(events[0]);
  EXPECT_EQ(text.size(), 1u);
  EXPECT_NE(text, "2");
}

// Typing for hours must not grow the store: only the newest kKeptKeyEvents keep records, and
// an event just taken from the queue always has its own.
TEST_F(WndProc, KeyStoreKeepsOnlyTheNewestKeyEvents) {
  set_keys({});
  std::vector<XEvent> events;
  for (int i = 0; i < 1500; ++i) {
    send(WM_KEYDOWN, 'D', key_lparam('D'));
    send(WM_KEYUP, 'D', key_lparam('D'));
    for (const XEvent& event : take_events()) events.push_back(event);
  }
  ASSERT_EQ(events.size(), 3000u);
  EXPECT_LE(g_key_records.size(), kKeptKeyEvents);
  EXPECT_EQ(record_of(events.front()), nullptr);
  EXPECT_EQ(text_of(events[events.size() - 2]), "d");
  EXPECT_EQ(keysym_of(events.back()), static_cast<KeySym>(XK_d));
  EXPECT_EQ(text_of(events.back()), "");
  const XEvent& oldest_kept = events[events.size() - kKeptKeyEvents];
  EXPECT_EQ(keysym_of(oldest_kept), static_cast<KeySym>(XK_d));
  EXPECT_EQ(record_of(events[events.size() - kKeptKeyEvents - 1]), nullptr);
}

TEST_F(WndProc, KeyPositionIsThePointerInClientCoordinates) {
  POINT pointer{};
  GetCursorPos(&pointer);
  ScreenToClient(hwnd, &pointer);
  send(WM_KEYDOWN, 'Q', key_lparam('Q'));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].xkey.x, pointer.x);
  EXPECT_EQ(events[0].xkey.y, pointer.y);
  EXPECT_EQ(events[0].xkey.x_root, 0);
  EXPECT_EQ(events[0].xkey.y_root, 0);
}

TEST_F(WndProc, KeyReleaseRecordsAKeysymButNoText) {
  send(WM_KEYUP, 'B', key_lparam('B') | (3 << 30));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, KeyRelease);
  EXPECT_EQ(events[0].xkey.keycode, static_cast<unsigned>('B'));
  EXPECT_EQ(keysym_of(events[0]), static_cast<KeySym>(XK_b));
  EXPECT_EQ(text_of(events[0]), "");
}

TEST_F(WndProc, KeysOutsideTheTableQueueNothing) {
  for (UINT key : {VK_LWIN, VK_CLEAR, VK_SNAPSHOT, VK_OEM_102}) {
    send(WM_KEYDOWN, key, key_lparam(key));
    send(WM_KEYUP, key, key_lparam(key));
  }
  EXPECT_TRUE(take_events().empty());
}

TEST_F(WndProc, AltF4ArrivesAsKeyPressesAndDoesNotCloseTheWindow) {
  set_keys({VK_MENU});
  send(WM_SYSKEYDOWN, VK_MENU, key_lparam(VK_MENU) | (1 << 29));
  send(WM_SYSKEYDOWN, VK_F4, key_lparam(VK_F4) | (1 << 29));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, KeyPress);
  EXPECT_EQ(keysym_of(events[0]), static_cast<KeySym>(XK_Alt_L));
  EXPECT_EQ(events[1].type, KeyPress);
  EXPECT_EQ(keysym_of(events[1]), static_cast<KeySym>(XK_F4));
  EXPECT_EQ(events[1].xkey.state, static_cast<unsigned>(Mod1Mask));
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(WndProc, WheelDeltasBecomePressReleasePairsOfButtonsFourAndFive) {
  const struct {
    short delta;
    unsigned int button;
    std::size_t pairs;
  } cases[] = {{120, Button4, 1}, {-360, Button5, 3}, {60, Button4, 1},
               {240, Button4, 2}, {0, Button5, 1},    {-239, Button5, 1}};
  const POINT screen = to_screen(30, 45);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "delta " << c.delta);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), MAKELPARAM(screen.x, screen.y));
    const auto events = take_events();
    ASSERT_EQ(events.size(), 2 * c.pairs);
    for (std::size_t i = 0; i < events.size(); ++i) {
      const XButtonEvent& button = events[i].xbutton;
      EXPECT_EQ(button.type, i % 2 == 0 ? ButtonPress : ButtonRelease);
      EXPECT_EQ(button.button, c.button);
      EXPECT_EQ(button.window, window);
      EXPECT_EQ(button.x, 30);
      EXPECT_EQ(button.y, 45);
      EXPECT_EQ(button.x_root, 0);
    }
  }
}

TEST_F(WndProc, MotionReportsSignedClientAndScreenCoordinates) {
  set_keys({VK_LBUTTON});
  send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-5, 300));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  const XMotionEvent& motion = events[0].xmotion;
  EXPECT_EQ(motion.type, MotionNotify);
  EXPECT_EQ(motion.x, -5);
  EXPECT_EQ(motion.y, 300);
  const POINT screen = to_screen(-5, 300);
  EXPECT_EQ(motion.x_root, screen.x);
  EXPECT_EQ(motion.y_root, screen.y);
  EXPECT_EQ(motion.state, static_cast<unsigned>(Button1Mask));
  EXPECT_EQ(motion.is_hint, 0);
}

TEST_F(WndProc, TheSecondPressOfADoubleClickIsAPress) {
  const struct {
    UINT down, dblclk, up;
    WPARAM mask;
    unsigned int button;
  } buttons[] = {{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON, Button1},
                 {WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONUP, MK_MBUTTON, Button2},
                 {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP, MK_RBUTTON, Button3}};
  for (const auto& b : buttons) {
    send(b.down, b.mask, MAKELPARAM(10, 20));
    send(b.up, 0, MAKELPARAM(10, 20));
    send(b.dblclk, b.mask, MAKELPARAM(11, 21));
    send(b.up, 0, MAKELPARAM(11, 21));
    const auto events = take_events();
    ASSERT_EQ(events.size(), 4u) << b.button;
    EXPECT_EQ(events[2].type, ButtonPress) << b.button;
    EXPECT_EQ(events[2].xbutton.button, b.button);
    EXPECT_EQ(events[2].xbutton.x, 11);
    EXPECT_EQ(events[3].type, ButtonRelease) << b.button;
  }
}

TEST_F(WndProc, CaptureLastsUntilTheLastButtonIsReleased) {
  send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_EQ(GetCapture(), hwnd);
  send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(11, 21));
  send(WM_LBUTTONUP, MK_RBUTTON, MAKELPARAM(12, 22));
  EXPECT_EQ(GetCapture(), hwnd) << "the right button is still down";
  send(WM_RBUTTONUP, 0, MAKELPARAM(13, 23));
  EXPECT_EQ(GetCapture(), nullptr);

  const auto events = take_events();
  ASSERT_EQ(events.size(), 4u);
  const struct {
    int type;
    unsigned int button;
    int x;
  } expected[] = {{ButtonPress, Button1, 10},
                  {ButtonPress, Button3, 11},
                  {ButtonRelease, Button1, 12},
                  {ButtonRelease, Button3, 13}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].type, expected[i].type) << i;
    EXPECT_EQ(events[i].xbutton.button, expected[i].button) << i;
    EXPECT_EQ(events[i].xbutton.x, expected[i].x) << i;
    EXPECT_EQ(events[i].xbutton.x_root, to_screen(expected[i].x, 0).x) << i;
  }
}

TEST_F(WndProc, MiddleButtonIsButtonTwo) {
  send(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(1, 1));
  send(WM_MBUTTONUP, 0, MAKELPARAM(1, 1));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, ButtonPress);
  EXPECT_EQ(events[0].xbutton.button, static_cast<unsigned>(Button2));
  EXPECT_EQ(events[1].type, ButtonRelease);
  EXPECT_EQ(events[1].xbutton.button, static_cast<unsigned>(Button2));
}

TEST_F(WndProc, SizeMessagesResizeTheBufferAndReportOnlyRealChanges) {
  const DrawableImpl& drawable = record(window);
  ASSERT_EQ(drawable.width, 320);
  ASSERT_EQ(drawable.height, 240);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240));
  send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 100));
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 0));
  EXPECT_EQ(drawable.width, 320);
  EXPECT_EQ(drawable.height, 240);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(330, 250));
  EXPECT_EQ(drawable.width, 330);
  EXPECT_EQ(drawable.height, 250);
  EXPECT_TRUE(take_events().empty()) << "StructureNotifyMask is not selected";

  XSelectInput(display, window, StructureNotifyMask);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(330, 250));
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 90));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  const XConfigureEvent& configure = events[0].xconfigure;
  EXPECT_EQ(configure.type, ConfigureNotify);
  EXPECT_EQ(configure.event, window);
  EXPECT_EQ(configure.window, window);
  EXPECT_EQ(configure.x, 0);
  EXPECT_EQ(configure.y, 0);
  EXPECT_EQ(configure.width, 400);
  EXPECT_EQ(configure.height, 90);
  EXPECT_EQ(drawable.width, 400);
  EXPECT_EQ(drawable.height, 90);
}

TEST_F(WndProc, PaintQueuesExposeOnlyWithExposureMask) {
  XMapWindow(display, window);  // hidden windows are never painted
  for (const long mask : {0L, ExposureMask}) {
    SCOPED_TRACE(testing::Message() << "mask " << mask);
    XSelectInput(display, window, mask);
    ValidateRect(hwnd, nullptr);
    take_events();
    RECT dirty{10, 20, 50, 80};
    InvalidateRect(hwnd, &dirty, FALSE);
    {
      std::lock_guard lock(g_mu);
      UpdateWindow(hwnd);
    }
    const auto events = take_events();
    if (mask == 0) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    const XExposeEvent& expose = events[0].xexpose;
    EXPECT_EQ(expose.type, Expose);
    EXPECT_EQ(expose.window, window);
    EXPECT_EQ(expose.x, 10);
    EXPECT_EQ(expose.y, 20);
    EXPECT_EQ(expose.width, 40);
    EXPECT_EQ(expose.height, 60);
    EXPECT_EQ(expose.count, 0);
  }
}

TEST_F(WndProc, PaintCopiesTheBufferToTheScreenWithoutExposureMask) {
  XMapWindow(display, window);
  DrawableImpl& drawable = record(window);
  std::fill_n(drawable.pixels.flushed(), 320 * 240, 0xff8000u);
  InvalidateRect(hwnd, nullptr, FALSE);
  {
    std::lock_guard lock(g_mu);
    UpdateWindow(hwnd);
  }
  WindowDc screen(hwnd);
  EXPECT_EQ(GetPixel(screen.get(), 100, 100), RGB(0xff, 0x80, 0x00));
}

TEST_F(WndProc, CloseRequestCarriesTheProtocolAtomAndKeepsTheWindow) {
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom custom = XInternAtom(display, "BYTEOWL_CUSTOM_CLOSE", False);
  const struct {
    const Atom* set;
    Atom expected;
  } cases[] = {{nullptr, delete_window}, {&delete_window, delete_window}, {&custom, custom}};
  for (const auto& c : cases) {
    if (c.set) XSetWMProtocols(display, window, const_cast<Atom*>(c.set), 1);
    send(WM_CLOSE, 0, 0);
    const auto events = take_events();
    ASSERT_EQ(events.size(), 1u);
    const XClientMessageEvent& close = events[0].xclient;
    EXPECT_EQ(close.type, ClientMessage);
    EXPECT_EQ(close.window, window);
    EXPECT_EQ(close.message_type, protocols);
    EXPECT_EQ(close.format, 32);
    EXPECT_EQ(static_cast<Atom>(close.data.l[0]), c.expected);
    EXPECT_NE(close.data.l[1], 0) << "the tick count";
    EXPECT_TRUE(IsWindow(hwnd));
  }
}

TEST_F(WndProc, PostedCloseArrivesThroughMessagePumping) {
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  XEvent event;
  ASSERT_EQ(XCheckTypedEvent(display, ClientMessage, &event), True);
  EXPECT_EQ(event.xclient.window, window);
}

// A window of the layer's class without an id: its messages take the no-drawable path.
TEST_F(WndProc, MessagesOfAWindowWithoutIdCarryWindowZero) {
  UniqueWindow stray(CreateWindowExW(0, kWindowClass, L"stray", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  ASSERT_TRUE(stray);
  take_events();
  {
    std::lock_guard lock(g_mu);
    SendMessageW(stray.get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 300));
    SendMessageW(stray.get(), WM_CLOSE, 0, 0);
    SendMessageW(stray.get(), WM_KEYDOWN, 'C', key_lparam('C'));
  }
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, ClientMessage);
  EXPECT_EQ(events[0].xclient.window, 0u);
  EXPECT_EQ(static_cast<Atom>(events[0].xclient.data.l[0]),
            XInternAtom(display, "WM_DELETE_WINDOW", True));
  EXPECT_EQ(events[1].type, KeyPress);
  EXPECT_EQ(events[1].xkey.window, 0u);
  EXPECT_TRUE(IsWindow(stray.get()));
}

TEST_F(WndProc, KeyStoreIsWrittenEvenWithoutADisplay) {
  XCloseDisplay(display);
  HWND stray = CreateWindowExW(0, kWindowClass, L"stray", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(stray, nullptr);
  const unsigned long before = g_serial;
  {
    std::lock_guard lock(g_mu);
    SendMessageW(stray, WM_KEYDOWN, 'D', key_lparam('D'));
  }
  DestroyWindow(stray);
  EXPECT_EQ(g_serial, before + 1);
  const KeyRecord& record = g_key_records.at(static_cast<std::uint32_t>(before + 1));
  EXPECT_EQ(record.keysym, static_cast<KeySym>(XK_d));
  EXPECT_EQ(record.text, "d");
  display = XOpenDisplay(nullptr);
}
