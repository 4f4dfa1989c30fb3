#include "kvarcwrap/paths.hpp"

#include <gtest/gtest.h>

namespace kvarcwrap {
namespace {

TEST(Paths, BaseNameIsTheTextAfterTheLastSlash) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {
      {"a/b/c.tar", "c.tar"}, {"c.tar", "c.tar"}, {"/x/", ""}, {"", ""}, {"/.kvarc", ".kvarc"}};
  for (const Case& c : cases) EXPECT_EQ(base_name(c.path), c.base) << c.path;
#if defined(_WIN32)
  EXPECT_EQ(base_name("C:\\dir\\out.kvarc"), "out.kvarc");
  EXPECT_EQ(base_name("C:out.kvarc"), "out.kvarc");
#else
  EXPECT_EQ(base_name("dir\\out.kvarc"), "dir\\out.kvarc");
#endif
}

TEST(Paths, EndsWithComparesExactlyAndNeedsTheWholeSuffix) {
  EXPECT_TRUE(ends_with("a.tar.gz", ".gz"));
  EXPECT_TRUE(ends_with(".gz", ".gz"));
  EXPECT_TRUE(ends_with("x", ""));
  EXPECT_FALSE(ends_with("gz", ".gz"));
  EXPECT_FALSE(ends_with("a.GZ", ".gz"));
}

TEST(Paths, LowerAsciiChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(lower_ascii("DATA.TGZ"), "data.tgz");
  EXPECT_EQ(lower_ascii("A@[Z\xc3\x84"), "a@[z\xc3\x84");
}

TEST(Paths, AKvarcSideIsLongerThanFiveCharactersAndEndsWithKvarcInAnyCase) {
  EXPECT_TRUE(is_kvarc_name("a.kvarc"));
  EXPECT_TRUE(is_kvarc_name("b.KVARC"));
  EXPECT_TRUE(is_kvarc_name(".kvarc"));
  EXPECT_FALSE(is_kvarc_name("kvarc"));
  EXPECT_FALSE(is_kvarc_name("a.kvarc.tar"));
}

TEST(Paths, ProgramPathKeepsAPathAndAnchorsABareNameInTheCurrentDirectory) {
  EXPECT_EQ(program_path("kvarc-fake"), "./kvarc-fake");
  EXPECT_EQ(program_path("bin/kvarc"), "bin/kvarc");
  EXPECT_EQ(program_path("/usr/bin/kvarc"), "/usr/bin/kvarc");
}

TEST(Printable, ControlCharactersAreEscapedAndTheRestKeptByteForByte) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.txt", "plain name.txt"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"esc\x1b[2Jclear", "esc\\x1b[2Jclear"},
      {"tab\tnewline\ncr\r", "tab\\x09newline\\x0acr\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"csi\x9b" "31m", "csi\\x9b31m"},             // C1 as a lone byte
      {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m"},    // C1 in UTF-8
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"nbsp\xc2\xa0" "caf\xc3\xa9", "nbsp\xc2\xa0" "caf\xc3\xa9"},
      {"\xe2\x80\x9b quote \xf0\x9f\xa6\x89", "\xe2\x80\x9b quote \xf0\x9f\xa6\x89"},
      {"latin1 caf\xe9", "latin1 caf\xe9"},
      // A cut or malformed sequence: its continuation bytes stand alone.
      {"cut\xe2\x9b", "cut\xe2\\x9b"},
      {"overlong\xc1\x9b", "overlong\xc1\\x9b"},
      {"\xc2", "\xc2"},
  };
  // clang-format on
  for (const auto& [name, shown] : cases) EXPECT_EQ(printable(name), shown) << name;
}

}  // namespace
}  // namespace kvarcwrap
