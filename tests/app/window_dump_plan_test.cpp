#include "app/window_dump_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const char kBadNumbers[] =
    "byteowl: GUI bytes must be 0 to 65536 (empty = 4096), offset 0 to 1073741824 (empty = 0), "
    "width 4 to 64 (empty = 16)";

struct FieldCase {
  const char* bytes;
  const char* offset;
  const char* width;
  bool accepted;
};

// One field at a time, the others empty.
const FieldCase kFieldCases[] = {
    {"65536", "", "", true},
    {"65537", "", "", false},
    {"-1", "", "", false},
    {"0", "", "", true},
    {"abc", "", "", true},
    {"12abc", "", "", true},
    {" 77 ", "", "", true},
    {"3000000000", "", "", false},
    // 2^32: read into 32 bits it would wrap to 0 and pass.
    {"4294967296", "", "", false},
    {"", "4294967296", "", false},
    {"", "1073741824", "", true},
    {"", "1073741825", "", false},
    {"", "-1", "", false},
    {"", "xyz", "", true},
    {"", "", "4", true},
    {"", "", "64", true},
    {"", "", "3", false},
    {"", "", "65", false},
    {"", "", "abc", false},
    {"", "", "-16", false},
    // Hexadecimal bytes and offsets, at and past the same limits.
    {"0x10000", "", "", true},
    {"0X10001", "", "", false},
    {"0xffff", "", "", true},
    {"-0x1", "", "", false},
    {"0x1_0", "", "", true},
    {"0x", "", "", true},
    {"", "0x40000000", "", true},
    {"", "0x40000001", "", false},
    {"", "0x100000000", "", false},
    {"", "0xFFFFFFFFFFFFFFFFFF", "", false},
    {"", " 0X3fffFFFF ", "", true},
    // The width stays decimal: 0x10 reads as 0.
    {"", "", "0x10", false},
};

TEST(PlanDump, FieldLimits) {
  for (const FieldCase& c : kFieldCases) {
    const DumpPlan plan = plan_dump({"data.bin", c.bytes, c.offset, c.width, true});
    const std::string which =
        std::string("bytes '") + c.bytes + "' offset '" + c.offset + "' width '" + c.width + "'";
    EXPECT_EQ(!plan.refused, c.accepted) << which;
    if (plan.refused) {
      EXPECT_EQ(plan.status, "dump: bad bytes/offset/width") << which;
      EXPECT_EQ(plan.refusal.err, Args{kBadNumbers}) << which;
      EXPECT_EQ(plan.refusal.rc, 2) << which;
      EXPECT_TRUE(plan.refusal.out.empty()) << which;
      EXPECT_TRUE(plan.args.empty()) << which;
    }
  }
}

TEST(PlanDump, EmptyFileIsRefusedBeforeTheNumbersAreRead) {
  for (const char* file : {"", " \t\r\n"}) {
    const DumpPlan plan = plan_dump({file, "-1", "-1", "1", false});
    EXPECT_TRUE(plan.refused);
    EXPECT_EQ(plan.status, "dump: no file typed");
    EXPECT_EQ(plan.refusal.err, Args{"byteowl: type a file to dump (nothing read)"});
    EXPECT_EQ(plan.refusal.rc, 2);
  }
}

struct ArgsCase {
  DumpFields fields;
  Args want;
};

const ArgsCase kArgsCases[] = {
    {{"data.bin", "", "", "", true}, {"--no-color", "-n", "4096", "--", "data.bin"}},
    {{"data.bin", "", "", "", false}, {"-n", "4096", "--", "data.bin"}},
    {{" data.bin\t", " 64 ", " 8\n", "\r32 ", true},
     {"--no-color", "-n", "64", "--offset", "8", "--width", "32", "--", "data.bin"}},
    {{"f", "", "", "8", true}, {"--no-color", "-n", "4096", "--width", "8", "--", "f"}},
    {{"f", "", "0", "", false}, {"-n", "4096", "--offset", "0", "--", "f"}},
    {{"f", "zz", "", "", false}, {"-n", "zz", "--", "f"}},  // passed on as typed
    {{"f", "0x100", "0X40", "", false}, {"-n", "0x100", "--offset", "0X40", "--", "f"}},
    // A name that looks like an option is still the file to dump.
    {{"--selftest", "", "", "", true}, {"--no-color", "-n", "4096", "--", "--selftest"}},
    {{"-x", "", "", "", false}, {"-n", "4096", "--", "-x"}},
    {{"--", "", "", "", false}, {"-n", "4096", "--", "--"}},
};

TEST(PlanDump, ArgumentLists) {
  for (const ArgsCase& c : kArgsCases) {
    const DumpPlan plan = plan_dump(c.fields);
    EXPECT_FALSE(plan.refused) << c.fields.file;
    EXPECT_EQ(plan.args, c.want) << c.fields.file;
  }
}

}  // namespace
