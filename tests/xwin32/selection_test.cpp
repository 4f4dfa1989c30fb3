/*
 * Checks window properties, selections and their link to the Win32 clipboard. Between windows of
 * the process, a conversion queues a request for the owner, who writes the text into the
 * requestor's property and sends a notification. For CLIPBOARD the layer also takes part itself:
 * it asks a new owner for the text and puts that on the Win32 clipboard, and it answers
 * conversions from there when another program has copied. Most tests let window a own and window b
 * request, and drain the queue after each stage.
 */
#include "tests/xwin32/layer_fixture.hpp"

#include <cstring>
#include <string>

namespace {

// A window that is no window of the layer: another program's, for the clipboard.
struct OtherWindow {
  // A message-only window of a system class: never visible, and without an id in the layer.
  UniqueWindow hwnd{
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)};
};

// Puts text on the clipboard as another program does. Emptying the clipboard tells its owner,
// which may be a window of the layer: under the layer's lock, as its procedure expects.
void other_program_copies(const std::wstring& text) {
  // Static, so the window outlives the call and remains the clipboard's owner between tests.
  static OtherWindow other;
  std::lock_guard lock(g_mu);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(OpenClipboard(other.hwnd.get()));
  // Makes the window that opened the clipboard its owner, and sends WM_DESTROYCLIPBOARD to the
  // previous one.
  EmptyClipboard();
  // The clipboard wants movable memory, and CF_UNICODETEXT ends with a zero, hence the extra
  // character.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  // Once this succeeds the memory belongs to the system, so it is not freed here.
  EXPECT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  CloseClipboard();
}

// What another program reads from the clipboard in the given format, up to its zero.
template <class Char>
std::basic_string<Char> clipboard_now(UINT format) {
  std::basic_string<Char> text;
  // An empty result can mean that the clipboard would not open, that the format is absent, or that
  // the text is empty.
  if (!OpenClipboard(nullptr)) return text;
  // The handle stays the clipboard's property, so the text is copied out while the clipboard is
  // open and nothing is freed.
  if (HANDLE memory = GetClipboardData(format)) {
    const auto* chars = static_cast<const Char*>(GlobalLock(memory));
    if (chars) text = chars;
    GlobalUnlock(memory);
  }
  CloseClipboard();
  return text;
}

std::vector<int> types_of(const std::vector<XEvent>& events) {
  std::vector<int> types;
  for (const XEvent& event : events) types.push_back(event.type);
  return types;
}

}  // namespace

class Selection : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    // Left unmapped: messages and the clipboard reach hidden windows all the same.
    a = XCreateSimpleWindow(display, 1, 0, 0, 120, 80, 0, 0, 0);
    b = XCreateSimpleWindow(display, 1, 0, 0, 120, 80, 0, 0, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Throws away the events from creating the windows, because only_event fails on anything the
    // test did not cause.
    XSync(display, True);
  }

  // Creates the atom if the name is new, so a test can use any name.
  Atom atom(const char* name) { return XInternAtom(display, name, False); }

  // Answers a request as the toolkit does: the text in the requestor's property, then the
  // notification sent to it.
  void answer(const XSelectionRequestEvent& request, const std::string& text) {
    // The property is written before the notification goes out, because the requestor reads it as
    // soon as it is told.
    XChangeProperty(display, request.requestor, request.property, request.target, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    XEvent reply = blank_event(SelectionNotify);
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    EXPECT_NE(XSendEvent(display, request.requestor, False, NoEventMask, &reply), 0);
  }

  // The one event queued now, which must be of the given type.
  XEvent only_event(int type) {
    // Drains the whole queue, so a surplus event fails the check just as a missing one does. With
    // nothing queued a blank event comes back, so the caller's checks fail instead of reading from
    // an empty vector.
    const std::vector<XEvent> events = take_events();
    EXPECT_EQ(types_of(events), std::vector<int>{type});
    return events.empty() ? blank_event(0) : events.front();
  }

  // The property's whole value, deleted afterwards; type and format through the arguments.
  std::string take_property(Window w, Atom property, Atom& type, int& format) {
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts four-byte units, so 1 << 20 asks for up to 4 MiB. Deletion happens only
    // when nothing remains unread, which the check on after confirms.
    EXPECT_EQ(XGetWindowProperty(display, w, property, 0, 1 << 20, True, AnyPropertyType, &type,
                                 &format, &count, &after, &data),
              Success);
    EXPECT_EQ(after, 0u);
    std::string value;
    // count is in items, not bytes. Format 32 gives 4 bytes an item, which is the size of long on
    // Windows. A missing property leaves data null and the value empty.
    if (data) value.assign(reinterpret_cast<const char*>(data), count * (format / 8));
    XFree(data);
    return value;
  }

  // Takes CLIPBOARD for a and gives the layer's request for its text this answer.
  void a_copies(const std::string& text, Time time) {
    // Claiming CLIPBOARD makes the layer ask for the text at once, with a as both owner and
    // requestor. Without the answer below there would be no text to put on the Win32 clipboard.
    XSetSelectionOwner(display, atom("CLIPBOARD"), a, time);
    const XEvent request = only_event(SelectionRequest);
    EXPECT_EQ(request.xselectionrequest.owner, a);
    EXPECT_EQ(request.xselectionrequest.requestor, a);
    EXPECT_EQ(request.xselectionrequest.target, atom("UTF8_STRING"));
    answer(request.xselectionrequest, text);
  }

  Window a = 0;
  Window b = 0;
};

TEST_F(Selection, PropertiesReplaceJoinAndReadInFourByteUnits) {
  const Atom p = atom("P"), text = atom("UTF8_STRING");
  const auto bytes = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
  XChangeProperty(display, a, p, text, 8, PropModeReplace, bytes("abcdef"), 6);
  XChangeProperty(display, a, p, text, 8, PropModeAppend, bytes("gh"), 2);
  XChangeProperty(display, a, p, text, 8, PropModePrepend, bytes("__"), 2);
  // Appending with another type is refused, and the ten bytes "__abcdefgh" stay as they are.
  EXPECT_EQ(XChangeProperty(display, a, p, atom("STRING"), 8, PropModeAppend, bytes("x"), 1), 0);

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Part of it, asked to delete: the rest is still there, so nothing is deleted.
  ASSERT_EQ(XGetWindowProperty(display, a, p, 1, 1, True, AnyPropertyType, &type, &format, &count,
                               &after, &data),
            Success);
  // Offset and length of 1 skip the four bytes "__ab" and return "cdef", leaving the two of "gh".
  // The string is built without a length, so it relies on the zero that follows the data.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data)), "cdef");
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(after, 2u);
  XFree(data);
  // Another type than asked for: its type and size, no data.
  ASSERT_EQ(XGetWindowProperty(display, a, p, 0, 10, True, atom("STRING"), &type, &format, &count,
                               &after, &data),
            Success);
  // The call asked to delete, but a mismatched type deletes nothing: the full value is still read
  // below.
  EXPECT_EQ(type, text);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(after, 10u);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(take_property(a, p, type, format), "__abcdefgh");
  EXPECT_EQ(format, 8);
  // The read before this one reached the end and so deleted the property.
  EXPECT_EQ(take_property(a, p, type, format), "");
  EXPECT_EQ(type, None);
  EXPECT_EQ(XChangeProperty(display, 999, p, text, 8, PropModeReplace, bytes("x"), 1), 0);
}

TEST_F(Selection, TheLastClaimOwnsAndThePreviousOwnerIsTold) {
  const Atom primary = atom("PRIMARY");
  EXPECT_EQ(XGetSelectionOwner(display, primary), None);
  XSetSelectionOwner(display, primary, a, 100);
  EXPECT_EQ(XGetSelectionOwner(display, primary), a);
  // The first claim has no previous owner, so nobody is told.
  EXPECT_TRUE(take_events().empty());
  XSetSelectionOwner(display, primary, b, 200);
  EXPECT_EQ(XGetSelectionOwner(display, primary), b);
  const XEvent clear = only_event(SelectionClear);
  EXPECT_EQ(clear.xselectionclear.window, a);
  EXPECT_EQ(clear.xselectionclear.selection, primary);
  // 150 is earlier than the 200 of the current claim, so it is ignored.
  XSetSelectionOwner(display, primary, a, 150);  // older than b's claim
  EXPECT_EQ(XGetSelectionOwner(display, primary), b);
  // Claiming for None gives the selection up.
  XSetSelectionOwner(display, primary, None, 300);
  EXPECT_EQ(XGetSelectionOwner(display, primary), None);
}

TEST_F(Selection, PrimaryPassesBetweenWindowsOfTheProcess) {
  const Atom primary = atom("PRIMARY"), p = atom("INCOMING");
  XSetSelectionOwner(display, primary, a, 100);
  // Only queues a request for the owner. b receives nothing until the owner answers.
  XConvertSelection(display, primary, atom("UTF8_STRING"), p, b, 120);
  const XEvent request = only_event(SelectionRequest);
  EXPECT_EQ(request.xselectionrequest.owner, a);
  EXPECT_EQ(request.xselectionrequest.requestor, b);
  EXPECT_EQ(request.xselectionrequest.property, p);
  EXPECT_EQ(request.xselectionrequest.time, 120u);
  answer(request.xselectionrequest, "selected");
  const XEvent notify = only_event(SelectionNotify);
  EXPECT_EQ(notify.xselection.requestor, b);
  EXPECT_EQ(notify.xselection.property, p);
  // Events from XSendEvent are marked as sent, whereas a plain enqueue clears that mark.
  EXPECT_EQ(notify.xany.send_event, True);
  Atom type = 0;
  int format = 0;
  EXPECT_EQ(take_property(b, p, type, format), "selected");
  EXPECT_EQ(type, atom("UTF8_STRING"));
}

TEST_F(Selection, PrimaryWithoutAnOwnerIsRefused) {
  XConvertSelection(display, atom("PRIMARY"), atom("UTF8_STRING"), atom("INCOMING"), b, 5);
  const XEvent notify = only_event(SelectionNotify);
  // A property of None means refusal; without an owner the layer sends it itself, so the requestor
  // is not left waiting.
  EXPECT_EQ(notify.xselection.property, None);
  EXPECT_EQ(notify.xselection.target, atom("UTF8_STRING"));
}

TEST_F(Selection, OwningClipboardPutsTheOwnersTextOnTheWin32Clipboard) {
  a_copies("copied caf\xc3\xa9", 100);
  EXPECT_TRUE(take_events().empty()) << "the answer to the layer reaches no window";
  EXPECT_EQ(XGetSelectionOwner(display, atom("CLIPBOARD")), a);
  // The two UTF-8 bytes c3 a9 become the single character U+00E9.
  EXPECT_EQ(clipboard_now<wchar_t>(CF_UNICODETEXT), L"copied caf\u00e9");
  // Programs that ask for the old 8-bit form get it made from the same text.
  EXPECT_EQ(clipboard_now<char>(CF_TEXT).substr(0, 10), "copied caf");
}

TEST_F(Selection, CopyingAgainKeepsTheClipboardWithoutClearingItself) {
  a_copies("first", 100);
  // The second copy replaces text the layer put there itself. That must not look like another
  // program taking over, so no SelectionClear may follow and a stays the owner.
  a_copies("second", 200);
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(clipboard_now<wchar_t>(CF_UNICODETEXT), L"second");
  EXPECT_EQ(XGetSelectionOwner(display, atom("CLIPBOARD")), a);
}

TEST_F(Selection, ConvertingClipboardReadsAnotherProgramsText) {
  other_program_copies(L"from elsewhere \u00e9\u20ac");
  const Atom clipboard = atom("CLIPBOARD"), p = atom("INCOMING");
  // The same text in two encodings. STRING is Latin-1, where U+00E9 is the byte e9 but the euro
  // sign does not exist and becomes '?'; in UTF-8 the euro sign takes three bytes, e2 82 ac.
  const struct {
    const char* target;
    std::string value;
  } cases[] = {
      {"UTF8_STRING", "from elsewhere \xc3\xa9\xe2\x82\xac"},
      {"STRING", "from elsewhere \xe9?"},
  };
  for (const auto& c : cases) {
    XConvertSelection(display, clipboard, atom(c.target), p, b, 7);
    // No window owns the selection, so the layer answers by itself: b gets the notification and no
    // request is queued.
    const XEvent notify = only_event(SelectionNotify);
    EXPECT_EQ(notify.xselection.property, p) << c.target;
    EXPECT_EQ(notify.xselection.time, 7u);
    Atom type = 0;
    int format = 0;
    EXPECT_EQ(take_property(b, p, type, format), c.value) << c.target;
    EXPECT_EQ(type, atom(c.target));
  }
  XConvertSelection(display, clipboard, atom("TARGETS"), p, b, 8);
  only_event(SelectionNotify);
  Atom type = 0;
  int format = 0;
  const std::string targets = take_property(b, p, type, format);
  EXPECT_EQ(type, atom("ATOM"));
  EXPECT_EQ(format, 32);
  // Items of format 32 are handed over as longs, so three atoms fill 3 * sizeof(long) bytes.
  ASSERT_EQ(targets.size(), 3 * sizeof(long));
  const auto* list = reinterpret_cast<const long*>(targets.data());
  EXPECT_EQ(Atom(list[0]), atom("TARGETS"));
  EXPECT_EQ(Atom(list[1]), atom("UTF8_STRING"));
  EXPECT_EQ(Atom(list[2]), atom("STRING"));
  // There is text on the clipboard, but not in this form, so the request is refused.
  XConvertSelection(display, clipboard, atom("image/png"), p, b, 9);
  EXPECT_EQ(only_event(SelectionNotify).xselection.property, None);
}

TEST_F(Selection, AnotherProgramsCopyTakesTheClipboardAway) {
  a_copies("ours", 100);
  // Emptying the clipboard notifies the layer's window, which is how a learns of its loss.
  other_program_copies(L"theirs");
  const XEvent clear = only_event(SelectionClear);
  EXPECT_EQ(clear.xselectionclear.window, a);
  EXPECT_EQ(clear.xselectionclear.selection, atom("CLIPBOARD"));
  EXPECT_EQ(XGetSelectionOwner(display, atom("CLIPBOARD")), None);
  // With a no longer the owner, the text must come from the Win32 clipboard and not from "ours".
  XConvertSelection(display, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("INCOMING"), b, 5);
  only_event(SelectionNotify);
  Atom type = 0;
  int format = 0;
  EXPECT_EQ(take_property(b, atom("INCOMING"), type, format), "theirs");
}

TEST_F(Selection, EventsAreSentOnlyToWindowsOfTheLayer) {
  XEvent event = blank_event(ClientMessage);
  // No window has the id 999, so the call returns 0 and queues nothing.
  EXPECT_EQ(XSendEvent(display, 999, False, NoEventMask, &event), 0);
  EXPECT_EQ(XSendEvent(display, 1, False, NoEventMask, &event), 0);  // the root
  EXPECT_TRUE(take_events().empty());
}

TEST_F(Selection, ClosingTheDisplayForgetsOwnersAndProperties) {
  const Atom primary = atom("PRIMARY"), p = atom("P");
  XSetSelectionOwner(display, primary, a, 100);
  XChangeProperty(display, a, p, atom("STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("x"), 1);
  XCloseDisplay(display);
  // Kept in the fixture's member for TearDown to close.
  display = XOpenDisplay(nullptr);
  const Window again = XCreateSimpleWindow(display, 1, 0, 0, 120, 80, 0, 0, 0);
  // Ids are used again after a reopen, so an owner or property left under the old id would seem to
  // belong to this new window.
  ASSERT_EQ(again, a) << "the next display's first window takes the same id";
  EXPECT_EQ(XGetSelectionOwner(display, primary), None);
  Atom type = 0;
  int format = 0;
  EXPECT_EQ(take_property(again, p, type, format), "");
  EXPECT_EQ(type, None);
}
