#include "kvarcwrap/paths.hpp"

#include <gtest/gtest.h>

namespace kvarcwrap {
namespace {

TEST(Paths, BaseNameIsTheTextAfterTheLastSlash) {
  struct Case {
    const char* path;
    const char* base;
  } cases[] = {{"a/b/c.tar", "c.tar"}, {"c.tar", "c.tar"}, {"/x/", ""},
               {"", ""},           {"/.kvarc", ".kvarc"}};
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

}  // namespace
}  // namespace kvarcwrap
