#include "app/result.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Fmt, FormatsLikePrintf) {
  EXPECT_EQ(fmt("%s=%d %zu 0x%x", "a", -3, std::size_t{7}, 255u), "a=-3 7 0xff");
}

TEST(Fmt, CutsLongResultsAt8191Characters) {
  const std::string long_arg(10000, 'x');
  const std::string s = fmt("<%s>", long_arg.c_str());
  EXPECT_EQ(s.size(), 8191u);
  EXPECT_EQ(s.front(), '<');
  EXPECT_EQ(s.back(), 'x');
}
