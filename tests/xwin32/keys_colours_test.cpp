#include "tests/xwin32/layer_fixture.hpp"

#include <cstring>
#include <string>
#include <thread>

namespace {

// A key event whose record the test writes itself, as the window procedure would.
class KeyLookup : public LayerTest {
 protected:
  void TearDown() override {
    std::lock_guard lock(g_mu);
    g_key_records.erase(kSerial);
    LayerTest::TearDown();
  }

  XKeyEvent record_key(KeySym keysym, const char* text) {
    std::lock_guard lock(g_mu);
    g_key_records[kSerial] = {keysym, text};
    XKeyEvent event{};
    event.type = KeyPress;
    event.serial = kSerial;
    return event;
  }

  // High enough that the window procedure of other tests never uses it.
  static constexpr std::uint32_t kSerial = 0x7ffffff0;
};

}  // namespace

TEST_F(KeyLookup, TextIsCopiedWithoutTerminatorAndCutToTheBuffer) {
  XKeyEvent event = record_key(XK_a, "abc");
  char buffer[31];
  std::memset(buffer, '#', sizeof buffer);
  KeySym keysym = 0;
  EXPECT_EQ(XLookupString(&event, buffer, 31, &keysym, nullptr), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(buffer[3], '#') << "no NUL is added";
  EXPECT_EQ(keysym, 0x61u);

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(XLookupString(&event, buffer, 2, nullptr, nullptr), 2);
  EXPECT_EQ(std::string(buffer, 3), "ab#");

  keysym = 0;
  EXPECT_EQ(XLookupString(&event, nullptr, 31, &keysym, nullptr), 0);
  EXPECT_EQ(keysym, 0x61u) << "the keysym comes without a buffer";
  EXPECT_EQ(XLookupString(&event, buffer, 0, nullptr, nullptr), 0);
  EXPECT_EQ(XLookupKeysym(&event, 3), 0x61u);
}

TEST_F(KeyLookup, MissingEntriesGiveNoTextAndKeysymZero) {
  XKeyEvent release = record_key(XK_Return, "");
  release.type = KeyRelease;
  char buffer[8];
  KeySym keysym = 99;
  EXPECT_EQ(XLookupString(&release, buffer, 8, &keysym, nullptr), 0);
  EXPECT_EQ(keysym, XK_Return);

  XKeyEvent unknown{};
  unknown.serial = kSerial - 1;
  keysym = 99;
  EXPECT_EQ(XLookupString(&unknown, buffer, 8, &keysym, nullptr), 0);
  EXPECT_EQ(keysym, 0u);
  EXPECT_EQ(XLookupKeysym(&unknown, 0), 0u);
}

TEST(KeysymNames, KeysymToStringFollowsTheNameTable) {
  struct Case {
    KeySym keysym;
    const char* name;  // null: no name
  };
  const Case cases[] = {
      {0x41, "A"},        {0x20, " "},           {0x7e, "~"},         {0x1f, nullptr},
      {0x7f, nullptr},    {0xff08, "BackSpace"}, {0xff09, "Tab"},     {0xff0d, "Return"},
      {0xff1b, "Escape"}, {0xff50, "Home"},      {0xff51, "Left"},    {0xff52, "Up"},
      {0xff53, "Right"},  {0xff54, "Down"},      {0xff55, "Page_Up"}, {0xff56, "Page_Down"},
      {0xff57, "End"},    {0xff63, "Insert"},    {0xffff, "Delete"},  {0xffbe, "F1"},
      {0xffc7, "F10"},    {0xffe0, "F35"},       {0xffbd, nullptr},   {0xffe1, nullptr},
      {0xff8d, nullptr},  {0, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = XKeysymToString(c.keysym);
    if (!c.name) {
      EXPECT_EQ(name, nullptr) << std::hex << c.keysym;
    } else {
      ASSERT_NE(name, nullptr) << std::hex << c.keysym;
      EXPECT_STREQ(name, c.name) << std::hex << c.keysym;
    }
  }
}

TEST(KeysymNames, EachThreadKeepsItsOwnResult) {
  const char* mine = XKeysymToString(XK_Home);
  std::thread other([] { EXPECT_STREQ(XKeysymToString(XK_End), "End"); });
  other.join();
  EXPECT_STREQ(mine, "Home") << "another thread's call leaves this thread's result alone";
}

TEST(KeysymNames, StringToKeysymKnowsSingleBytesAndTheNamedKeys) {
  struct Case {
    const char* name;
    KeySym keysym;
  };
  const Case cases[] = {
      {"a", 0x61},         {"A", 0x41},
      {"\xe9", 0xe9},      {"space", 0x20},
      {"Return", 0xff0d},  {"return", 0},
      {"F1", 0},           {"BackSpace", 0xff08},
      {"Tab", 0xff09},     {"Escape", 0xff1b},
      {"Delete", 0xffff},  {"Home", 0xff50},
      {"Left", 0xff51},    {"Up", 0xff52},
      {"Right", 0xff53},   {"Down", 0xff54},
      {"Page_Up", 0xff55}, {"Page_Down", 0xff56},
      {"End", 0xff57},     {"Insert", 0xff63},
      {"Prior", 0},        {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(XStringToKeysym(c.name), c.keysym) << c.name;
  EXPECT_EQ(XStringToKeysym(nullptr), 0u);
}

TEST(Colours, AllocColorTakesTheHighByteOfEachChannel) {
  XColor colour{};
  colour.red = 0xffff;
  colour.green = 0x8000;
  colour.blue = 0x00ff;
  colour.flags = DoRed;
  EXPECT_EQ(XAllocColor(nullptr, 0, &colour), 1);
  EXPECT_EQ(colour.pixel, 0xff8000u);
  EXPECT_EQ(colour.red, 0xffff) << "channels stay";
  EXPECT_EQ(colour.flags, DoRed);
  EXPECT_EQ(XAllocColor(nullptr, 0, nullptr), 0);
}

TEST(Colours, QueryColorRepeatsEachByte) {
  XColor colour{};
  colour.pixel = 0x123456;
  EXPECT_EQ(XQueryColor(nullptr, 0, &colour), 1);
  EXPECT_EQ(colour.red, 0x1212);
  EXPECT_EQ(colour.green, 0x3434);
  EXPECT_EQ(colour.blue, 0x5656);
  EXPECT_EQ(XQueryColor(nullptr, 0, nullptr), 0);
}

TEST(Colours, NamedColoursComeFromTheTwelveNameTable) {
  struct Case {
    const char* name;
    Status found;
    unsigned long pixel;
  };
  const Case cases[] = {
      {"black", 1, 0x000000}, {"white", 1, 0xffffff},   {"red", 1, 0xff0000},
      {"green", 1, 0x00ff00}, {"blue", 1, 0x0000ff},    {"yellow", 1, 0xffff00},
      {"cyan", 1, 0x00ffff},  {"magenta", 1, 0xff00ff}, {"gray", 1, 0x808080},
      {"grey", 1, 0x808080},  {"orange", 1, 0xffa500},  {"purple", 1, 0x800080},
      {"Red", 0, 0},          {"navy", 0, 0},           {"", 0, 0},
      {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const char* label = c.name ? c.name : "(null)";
    XColor screen{}, exact{};
    screen.pixel = exact.pixel = 0xdead;
    screen.red = exact.blue = 0x1111;
    screen.flags = exact.flags = DoBlue;
    EXPECT_EQ(XAllocNamedColor(nullptr, 0, c.name, &screen, &exact), c.found) << label;
    for (const XColor* colour : {&screen, &exact}) {
      EXPECT_EQ(colour->pixel, c.pixel) << label;
      EXPECT_EQ(colour->red, ((c.pixel >> 16) & 0xff) * 257) << label;
      EXPECT_EQ(colour->green, ((c.pixel >> 8) & 0xff) * 257) << label;
      EXPECT_EQ(colour->blue, (c.pixel & 0xff) * 257) << label;
      EXPECT_EQ(colour->flags, DoBlue) << label;
    }
  }
  XColor only{};
  EXPECT_EQ(XAllocNamedColor(nullptr, 0, "red", &only, nullptr), 1);
  EXPECT_EQ(only.pixel, 0xff0000u);
}
