#include "tests/xwin32/layer_fixture.hpp"

#include <climits>
#include <string>

namespace {

constexpr unsigned long kBackground = 0x123456;

Window make_window(Display* display, unsigned width = 120, unsigned height = 80) {
  return XCreateSimpleWindow(display, 1, 20, 20, width, height, 0, 0, kBackground);
}

// How many of the first count words of the buffer hold the pixel.
std::ptrdiff_t count_words(const DrawableImpl& drawable, std::size_t count, std::uint32_t pixel) {
  const std::uint32_t* words = drawable.pixels.flushed();
  return std::count(words, words + count, pixel);
}

bool names_drawable(Display* display, XID id) {
  return XGetGeometry(display, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ==
         1;
}

}  // namespace

using Display_ = LayerTest;

TEST_F(Display_, IdZeroAndIdsBeyondTheSlotsNameNothing) {
  EXPECT_FALSE(names_drawable(display, 0));
  EXPECT_TRUE(names_drawable(display, 1));
  EXPECT_FALSE(names_drawable(display, 2));
  const Window w = make_window(display);
  ASSERT_EQ(w, 2u);
  EXPECT_TRUE(names_drawable(display, 2));
  EXPECT_FALSE(names_drawable(display, 3));
  EXPECT_EQ(XMapWindow(display, 3), 0);
  EXPECT_EQ(XUnmapWindow(display, 0), 0);
  EXPECT_EQ(XDestroyWindow(display, 3), 0);
  EXPECT_EQ(XResizeWindow(display, 3, 10, 10), 0);
  XWindowAttributes attributes;
  EXPECT_EQ(XGetWindowAttributes(display, 3, &attributes), 0);
  EXPECT_EQ(XGetWindowAttributes(display, w, nullptr), 0);
  // The always-1 operations stay 1 for ids that name nothing.
  EXPECT_EQ(XStoreName(display, 3, "x"), 1);
  EXPECT_EQ(XSelectInput(display, 3, ExposureMask), 1);
  EXPECT_EQ(XMoveWindow(display, 3, 0, 0), 1);
  EXPECT_EQ(XRaiseWindow(display, 3), 1);
  EXPECT_EQ(XSetWindowBackground(display, 3, 0), 1);
}

TEST_F(Display_, DestroyedWindowKeepsItsIdWhichIsNeverReused) {
  const Window first = make_window(display);
  const Window second = make_window(display);
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(second, 3u);
  ASSERT_EQ(XDestroyWindow(display, first), 1);
  EXPECT_EQ(make_window(display), 4u);
  EXPECT_TRUE(names_drawable(display, first));
  EXPECT_EQ(record(first).hwnd, nullptr);
}

TEST_F(Display_, CloseInvalidatesEveryIdAndTheNextDisplayStartsAgain) {
  make_window(display);
  make_window(display);
  HWND window = hwnd_of(3);
  ASSERT_TRUE(IsWindow(window));
  XCloseDisplay(display);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(names_drawable(display, 1));
  EXPECT_FALSE(names_drawable(display, 2));
  EXPECT_EQ(XPending(display), 0);

  display = XOpenDisplay(nullptr);
  EXPECT_TRUE(names_drawable(display, 1));
  EXPECT_NE(WFXDefaultGC(display, 0), nullptr);
  EXPECT_EQ(make_window(display), 2u) << "the window class survives the close";
}

TEST_F(Display_, OpeningTwiceReturnsTheSameDisplayWithOneRootAndOneDefaultGc) {
  const GC gc = WFXDefaultGC(display, 0);
  EXPECT_EQ(XOpenDisplay(":0"), display);
  EXPECT_EQ(WFXDefaultGC(display, 0), gc);
  EXPECT_EQ(g_drawables.size(), 1u);
  EXPECT_EQ(g_gcs.size(), 1u);
}

TEST_F(Display_, CreatingAWindowWithoutADisplayOpensOne) {
  XCloseDisplay(display);
  const Window w = XCreateSimpleWindow(nullptr, 0, 0, 0, 30, 20, 0, 0, 0);
  display = XOpenDisplay(nullptr);
  EXPECT_EQ(w, 2u);
  EXPECT_TRUE(record(1).is_root);
}

TEST_F(Display_, RootIsTheScreenSizedDrawableOne) {
  Window root = 0;
  int x = -1, y = -1;
  unsigned width = 0, height = 0, border = 9, depth = 0;
  ASSERT_EQ(XGetGeometry(display, 1, &root, &x, &y, &width, &height, &border, &depth), 1);
  EXPECT_EQ(root, 1u);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(static_cast<int>(width), WFXDisplayWidth(display, 0));
  EXPECT_EQ(static_cast<int>(height), WFXDisplayHeight(display, 0));
  EXPECT_GT(width, 0u);
  EXPECT_EQ(border, 0u);
  EXPECT_EQ(depth, 32u);
  EXPECT_TRUE(record(1).is_root);
  EXPECT_EQ(record(1).hwnd, nullptr);
}

TEST_F(Display_, AccessorsDescribeTheOneTrueColorScreen) {
  EXPECT_EQ(WFXDefaultScreen(display), 0);
  EXPECT_EQ(WFXRootWindow(display, 0), 1u);
  EXPECT_EQ(WFXBlackPixel(display, 0), 0u);
  EXPECT_EQ(WFXWhitePixel(display, 0), 0xffffffu);
  EXPECT_EQ(WFXDefaultDepth(display, 0), 32);
  EXPECT_EQ(WFXDefaultColormap(display, 0), 1u);
  EXPECT_EQ(WFXDefaultGC(nullptr, 0), nullptr);
  const Visual* visual = WFXDefaultVisual(display, 0);
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->visualid, 33u);
  EXPECT_EQ(visual->c_class, TrueColor);
  EXPECT_EQ(visual->red_mask, 0xff0000u);
  EXPECT_EQ(visual->green_mask, 0x00ff00u);
  EXPECT_EQ(visual->blue_mask, 0x0000ffu);
  EXPECT_EQ(visual->bits_per_rgb, 8);
  EXPECT_EQ(visual->map_entries, 256);
  // Xlib's macro spellings reach the same functions.
  EXPECT_EQ(RootWindow(display, DefaultScreen(display)), 1u);
  EXPECT_EQ(DefaultGC(display, 0), WFXDefaultGC(display, 0));
}

TEST_F(Display_, NewWindowBufferHasTheRequestedSizeFilledWithTheBackground) {
  struct Size {
    unsigned width, height;
  };
  // The last size is larger than the screen: Win32 may shrink the frame, not the buffer.
  for (const Size size : {Size{300, 200}, Size{1, 1}, Size{2000, 1500}}) {
    const Window w = make_window(display, size.width, size.height);
    ASSERT_NE(w, 0u);
    unsigned width = 0, height = 0;
    XGetGeometry(display, w, nullptr, nullptr, nullptr, &width, &height, nullptr, nullptr);
    EXPECT_EQ(width, size.width);
    EXPECT_EQ(height, size.height);
    const DrawableImpl& drawable = record(w);
    const std::size_t count = static_cast<std::size_t>(size.width) * size.height;
    EXPECT_EQ(count_words(drawable, count, kBackground), static_cast<std::ptrdiff_t>(count));
  }
}

TEST_F(Display_, WindowOfZeroSizeIsRefused) {
  EXPECT_EQ(make_window(display, 0, 10), 0u);
  EXPECT_EQ(make_window(display, 10, 0), 0u);
  EXPECT_EQ(g_drawables.size(), 1u);
}

TEST_F(Display_, MapStateFollowsMapUnmapAndDestroyWhileTheBufferStays) {
  // Wider than Win32's minimum frame, which would otherwise widen the window when it is shown.
  const Window w = make_window(display, 240, 70);
  XWindowAttributes attributes;
  auto map_state = [&] {
    EXPECT_EQ(XGetWindowAttributes(display, w, &attributes), 1);
    EXPECT_EQ(attributes.width, 240);
    EXPECT_EQ(attributes.height, 70);
    return attributes.map_state;
  };
  EXPECT_EQ(map_state(), IsUnmapped);
  EXPECT_EQ(XMapWindow(display, w), 1);
  EXPECT_EQ(map_state(), IsViewable);
  EXPECT_TRUE(IsWindowVisible(hwnd_of(w)));
  {
    WindowDc screen(hwnd_of(w));
    EXPECT_EQ(GetPixel(screen.get(), 10, 10), RGB(0x12, 0x34, 0x56)) << "mapping shows the buffer";
    GC green = XCreateGC(display, w, 0, nullptr);
    XSetForeground(display, green, 0x00ff00);
    XFillRectangle(display, w, green, 0, 0, 240, 70);
    XFreeGC(display, green);
    EXPECT_EQ(GetPixel(screen.get(), 10, 10), RGB(0x12, 0x34, 0x56))
        << "drawing alone shows nothing";
    XFlush(display);
    EXPECT_EQ(GetPixel(screen.get(), 10, 10), RGB(0x00, 0xff, 0x00)) << "flushing does";
  }
  EXPECT_EQ(XUnmapWindow(display, w), 1);
  EXPECT_EQ(map_state(), IsUnmapped);
  EXPECT_FALSE(IsWindowVisible(hwnd_of(w)));
  EXPECT_EQ(XMapWindow(display, w), 1);
  EXPECT_EQ(XDestroyWindow(display, w), 1);
  EXPECT_EQ(map_state(), IsUnmapped);
  EXPECT_EQ(XMapWindow(display, w), 0) << "a destroyed window cannot be mapped";
  EXPECT_EQ(XUnmapWindow(display, w), 0);
  EXPECT_EQ(XClearWindow(display, w), 1) << "its buffer can still be drawn into";
}

TEST_F(Display_, AttributesReportTheFrameCornerTheMaskAndTheVisual) {
  const Window w = make_window(display);
  XSelectInput(display, w, 0x2804d);
  XMoveWindow(display, w, 50, 60);
  XWindowAttributes attributes;
  ASSERT_EQ(XGetWindowAttributes(display, w, &attributes), 1);
  EXPECT_EQ(attributes.x, 50);
  EXPECT_EQ(attributes.y, 60);
  EXPECT_EQ(attributes.your_event_mask, 0x2804d);
  EXPECT_EQ(attributes.all_event_masks, 0x2804d);
  EXPECT_EQ(attributes.visual, WFXDefaultVisual(display, 0));
  EXPECT_EQ(attributes.root, 1u);
  EXPECT_EQ(attributes.c_class, TrueColor);
  EXPECT_EQ(attributes.colormap, 1u);
  EXPECT_EQ(attributes.depth, 32);
  EXPECT_EQ(attributes.border_width, 0);
  XDestroyWindow(display, w);
  ASSERT_EQ(XGetWindowAttributes(display, w, &attributes), 1);
  EXPECT_EQ(attributes.x, 0) << "no window handle, no frame";
  EXPECT_EQ(attributes.y, 0);
}

TEST_F(Display_, SetWMProtocolsKeepsTheFirstAtomAndIgnoresEmptyLists) {
  const Window w = make_window(display);
  Atom atoms[] = {XInternAtom(display, "BYTEOWL_P1", False),
                  XInternAtom(display, "BYTEOWL_P2", False)};
  EXPECT_EQ(record(w).wm_protocol, 0u);
  EXPECT_EQ(XSetWMProtocols(display, w, &atoms[1], 0), 1);
  EXPECT_EQ(record(w).wm_protocol, 0u);
  EXPECT_EQ(XSetWMProtocols(display, w, atoms, 2), 1);
  EXPECT_EQ(record(w).wm_protocol, atoms[0]);
  EXPECT_EQ(XSetWMProtocols(display, w, &atoms[1], 0), 1);
  EXPECT_EQ(XSetWMProtocols(display, w, nullptr, 1), 1);
  EXPECT_EQ(record(w).wm_protocol, atoms[0]);
  EXPECT_EQ(XSetWMProtocols(display, 99, atoms, 1), 1);
}

TEST_F(Display_, ResizeKeepsTheOverlapAndFillsTheRestWithTheBackground) {
  const Window w = make_window(display, 240, 130);
  DrawableImpl& drawable = record(w);
  drawable.pixels.flushed()[5 * 240 + 5] = 0xff0000;
  drawable.pixels.flushed()[129 * 240 + 239] = 0x00ff00;
  XSetWindowBackground(display, w, 0x0000ff);
  ASSERT_EQ(XResizeWindow(display, w, 300, 100), 1);
  ASSERT_EQ(drawable.width, 300);
  ASSERT_EQ(drawable.height, 100);
  EXPECT_EQ(drawable.pixels.flushed()[5 * 300 + 5], 0xff0000u);
  EXPECT_EQ(drawable.pixels.flushed()[5 * 300 + 239], kBackground)
      << "old pixels stay where they were";
  EXPECT_EQ(drawable.pixels.flushed()[5 * 300 + 240], 0x0000ffu)
      << "new pixels get the current background";
  EXPECT_EQ(count_words(drawable, 300 * 100, 0x00ff00u), 0)
      << "rows beyond the new height are dropped";
  RECT client{};
  GetClientRect(hwnd_of(w), &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 100);
}

TEST_F(Display_, MoveResizeMovesTheFrameAndResizesTheBuffer) {
  const Window w = make_window(display, 240, 130);
  ASSERT_EQ(XMoveResizeWindow(display, w, 70, 80, 250, 45), 1);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, w, &attributes);
  EXPECT_EQ(attributes.x, 70);
  EXPECT_EQ(attributes.y, 80);
  EXPECT_EQ(attributes.width, 250);
  EXPECT_EQ(attributes.height, 45);
  XDestroyWindow(display, w);
  EXPECT_EQ(XMoveResizeWindow(display, w, 0, 0, 10, 10), 0);
}

TEST_F(Display_, StoreNameSetsTheTitleFromUtf8) {
  const Window w = make_window(display);
  wchar_t title[64] = {};
  GetWindowTextW(hwnd_of(w), title, 64);
  EXPECT_EQ(std::wstring(title), L"Wrenfold");
  EXPECT_EQ(XStoreName(display, w, "byteowl - morrowkit"), 1);
  GetWindowTextW(hwnd_of(w), title, 64);
  EXPECT_EQ(std::wstring(title), L"byteowl - morrowkit");
  XStoreName(display, w, "caf\xc3\xa9 \xe2\x82\xac");
  GetWindowTextW(hwnd_of(w), title, 64);
  EXPECT_EQ(std::wstring(title), L"caf\u00e9 \u20ac");
}

TEST_F(Display_, WidenConvertsUtf8AndMapsNullToEmpty) {
  EXPECT_EQ(widen(nullptr), L"");
  EXPECT_EQ(widen(""), L"");
  EXPECT_EQ(widen("a\xc3\xa9\xf0\x9f\xa6\x89"), L"a\u00e9\U0001F989");
}

TEST_F(Display_, RequestCountGrowsWithFlushAndNextRequest) {
  EXPECT_EQ(XNextRequest(nullptr), 0u);
  EXPECT_EQ(XNextRequest(display), 1u);
  EXPECT_EQ(XFlush(display), 0);
  EXPECT_EQ(XFlush(display), 0);
  EXPECT_EQ(XNextRequest(display), 4u);
}

TEST_F(Display_, QueryExtensionReportsNoExtensions) {
  int major = 7, event = 7, error = 7;
  EXPECT_EQ(XQueryExtension(display, "RENDER", &major, &event, &error), False);
  EXPECT_EQ(major, 0);
  EXPECT_EQ(event, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(XQueryExtension(display, "RENDER", nullptr, nullptr, nullptr), False);
}

TEST_F(Display_, ClearAreaFillsOnlyInsideAndQueuesTheUnclampedRectangle) {
  const Window w = make_window(display, 20, 10);
  DrawableImpl& drawable = record(w);
  std::fill_n(drawable.pixels.flushed(), 200, 0xffffffu);
  take_events();
  ASSERT_EQ(XClearArea(display, w, 15, 5, 10, 0, True), 1);
  EXPECT_EQ(count_words(drawable, 200, kBackground), 0) << "zero height clears nothing";
  ASSERT_EQ(XClearArea(display, w, 15, 5, 10, 8, True), 1);
  EXPECT_EQ(count_words(drawable, 200, kBackground), 5 * 5);
  EXPECT_EQ(drawable.pixels.flushed()[5 * 20 + 15], kBackground);
  EXPECT_EQ(drawable.pixels.flushed()[4 * 20 + 15], 0xffffffu);
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  const XExposeEvent& expose = events[1].xexpose;
  EXPECT_EQ(expose.type, Expose);
  EXPECT_EQ(expose.window, w);
  EXPECT_EQ(expose.x, 15);
  EXPECT_EQ(expose.y, 5);
  EXPECT_EQ(expose.width, 10);
  EXPECT_EQ(expose.height, 8);
  EXPECT_EQ(expose.count, 0);
  XClearArea(display, w, 0, 0, 4, 4, False);
  EXPECT_TRUE(take_events().empty());
  ASSERT_EQ(XClearArea(display, w, 2, 3, UINT_MAX, 1u << 31, True), 1);
  const auto huge = take_events();
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].xexpose.width, INT_MAX) << "sizes an int cannot hold stay positive";
  EXPECT_EQ(huge[0].xexpose.height, INT_MAX);
  EXPECT_EQ(XClearArea(display, 0, 0, 0, 4, 4, True), 0);
  XClearWindow(display, w);
  EXPECT_EQ(count_words(drawable, 200, kBackground), 200);
}

TEST_F(Display_, FreeingTheDefaultGcClearsItAndUnknownGcsAreRefused) {
  GC gc = WFXDefaultGC(display, 0);
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(XFreeGC(display, gc), 1);
  EXPECT_EQ(WFXDefaultGC(display, 0), nullptr);
  EXPECT_EQ(XFreeGC(display, gc), 0);
  EXPECT_EQ(XFreeGC(display, nullptr), 0);
}

TEST_F(Display_, CreateGcAppliesTheMaskedValuesOnly) {
  XGCValues values{};
  values.line_width = 3;
  values.foreground = 0xabcdef;
  values.clip_mask = 5;
  GC gc = XCreateGC(display, 1, GCLineWidth | GCClipMask, &values);
  EXPECT_EQ(gc->line_width, 3);
  EXPECT_EQ(gc->foreground, 0u);
  EXPECT_EQ(gc->background, 0xffffffu);
  EXPECT_EQ(gc->clip_mask, 5u);
  EXPECT_EQ(gc->function, GXcopy);
  EXPECT_EQ(gc->cap_style, CapButt);
  EXPECT_EQ(gc->arc_mode, ArcPieSlice);
  EXPECT_EQ(XChangeGC(display, gc, GCForeground, nullptr), 0);
  EXPECT_EQ(XChangeGC(display, nullptr, GCForeground, &values), 0);
  EXPECT_EQ(XChangeGC(display, gc, GCForeground, &values), 1);
  EXPECT_EQ(gc->foreground, 0xabcdefu);
  EXPECT_EQ(XFreeGC(display, gc), 1);
}
