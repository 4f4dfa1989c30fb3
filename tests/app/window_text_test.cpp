#include "app/window_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

struct SanitizeCase {
  const char* name;
  std::string in;
  std::string want;
};

const SanitizeCase kSanitizeCases[] = {
    {"colour sequences vanish", "A\x1b[32mB\x1b[0m", "AB"},
    {"carriage return", "a\rb", "a?b"},
    {"final escape", "abc\x1b", "abc?"},
    {"escape without bracket", "\x1bx", "?x"},
    {"unfinished sequence runs to the end", "ab\x1b[12;34", "ab"},
    {"sequence ends at its first letter", "\x1b[1;2Hrest", "rest"},
    {"tab and line feed stay", "a\tb\nc", "a\tb\nc"},
    {"printable edges stay", " ~", " ~"},
    {"delete", "\x7f", "?"},
    {"high bytes", "\x80\xff", "??"},
    {"other control bytes", "\x01\x0b\x0c"s, "???"},
    {"zero byte", "a\0b"s, "a?b"},
    {"empty", "", ""},
    {"escape bracket then letter only", "\x1b[m", ""},
};

TEST(SanitizeDisplay, Table) {
  for (const SanitizeCase& c : kSanitizeCases) EXPECT_EQ(sanitize_display(c.in), c.want) << c.name;
}

struct TrimCase {
  std::string in;
  std::string want;
};

const TrimCase kTrimCases[] = {
    {"  name.bin\t\r\n", "name.bin"},
    {"\n\r\t ", ""},
    {"", ""},
    {"a b", "a b"},
    {" \va\v ", "\va\v"},  // only the four blanks are removed
};

TEST(Trim, Table) {
  for (const TrimCase& c : kTrimCases) EXPECT_EQ(trim(c.in), c.want) << '"' << c.in << '"';
}

struct SummaryCase {
  const char* name;
  std::string in;
  std::string want;
};

const SummaryCase kSummaryCases[] = {
    {"last line", "rows\nsummary line\n", "summary line"},
    {"trailing line feeds skipped", "one\ntwo\n\n\n", "two"},
    {"no line feed at all", "only", "only"},
    {"empty text", "", ""},
    {"only line feeds", "\n\n", ""},
    {"sanitised before the choice", "rows\n\x1b[32mgreen\x1b[0m\n", "green"},
    {"110 bytes kept", "x\n" + std::string(110, 's'), std::string(110, 's')},
    {"111 bytes cut to 110", "x\n" + std::string(111, 's') + "\n", std::string(110, 's')},
};

TEST(SummaryOf, Table) {
  for (const SummaryCase& c : kSummaryCases) EXPECT_EQ(summary_of(c.in), c.want) << c.name;
}

}  // namespace
