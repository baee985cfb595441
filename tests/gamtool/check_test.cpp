// The findings of gamtool check: each class of trouble with its line, byte
// offset and what kelvor reads.
#include "gamtool/check.h"

#include <gtest/gtest.h>

#include "gamtool/support.h"

namespace gamtool::test {
namespace {

struct Expected {
  std::size_t line, offset;
  std::string what;  // a part of the message
};

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Expected> findings;  // all of them, in order
};

TEST(Check, EachClassOfTrouble) {
  use_arithmetic_of_the_run();
  // A lone line feed is reported at its own offset, but a tab at the start of its field: byte 14,
  // though the tab is byte 15. Singles near 100 lie about 0.0000076 apart, so 100.000001 and
  // 100.000002 both round to 100. The last literal is split after \x1A because the escape would
  // otherwise take in the digits 15 that follow.
  const Case cases[] = {
      {"clean", "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n", {}},
      {"clean with an end-of-file byte last", "50\r\n14,0.5,0\r\n\x1A", {}},
      {"LF only",
       "50\n1.000,0.5,0\n",
       {{1, 2, "line end is LF only: \"50\u23CE1.000\" reads as 501 (reference impedance)"},
        {2, 14, "\"0\u23CE\" reads as 0 (record 1 magnitude)"},
        {3, 15, "record 1 has 2 of its 3 fields: the table ends with \"Input past end of file\""}}},
      {"no number, empty, trailing text, a tab",
       "50\r\nx,,12abc\r\n1\t2,0,0\r\n",
       {{2, 4, "record 1 frequency \"x\" is no number: kelvor reads 0"},
        {2, 6, "record 1 magnitude is an empty field: kelvor reads 0"},
        {2, 7, "record 1 angle \"12abc\" has trailing text: kelvor reads 12"},
        {3, 14, "\"1\u21E52\": a tab does not separate fields: kelvor reads 12"}}},
      {"fields kelvor cannot read",
       "50\r\n14,0.5,1E39\r\n",
       {{2, 11, "record 1 angle \"1E39\": Overflow: the run stops here"}}},
      {"type mismatch",
       "50\r\n12.0%,0.5,0\r\n",
       {{2, 4, "record 1 frequency \"12.0%\": Type mismatch"}}},
      {"fields over after an empty line",
       "50\r\n14,0.5,0\r\n\r\n",
       {{3, 14, "record 2 frequency is an empty field"},
        {4, 16, "record 2 has 1 of its 3 fields (an empty line after the last record)"}}},
      {"empty file",
       "",
       {{1, 0, "no reference impedance: the table ends with \"Input past end of file\""}}},
      {"records that end the run, and one after",
       "50\r\n14,1,0\r\n15,1,1E-21\r\n",
       {{2, 4, "record 1 (14 MHz): Overflow (|\u0393| = 1 at angle 0) ends the run"},
        {3, 12, "record 2 (15 MHz): Division by zero (|\u0393| = 1 at angle 0), not reached"}}},
      {"R below zero",
       "50\r\n14,1.5,10\r\n15,1,360\r\n",
       {{2, 4, "record 1 (14 MHz) gives R = -211.451 (|\u0393| = 1.5 > 1)"},
        {3, 15, "record 2 (15 MHz) gives R = -50 (|\u0393| = 1)"}}},
      {"frequencies that become one single",
       "50\r\n100.000001,0.5,0\r\n100.000002,0.5,0\r\n",
       {{3, 22,
         "record 2 (100 MHz): frequency \"100.000002\" is the same single as record 1's (duplicate "
         "rows)"}}},
      {"an end-of-file byte before the data ends",
       "50\r\n14,0.5,0\r\n\x1A"
       "15,0.5,0\r\n",
       {{3, 14, "byte 1A ends the data: the 10 bytes after it are never read"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> found = check_gam(c.bytes);
    // The counts must agree before the loop below indexes both lists with one i. The lambda runs
    // only on failure and lists what was found.
    ASSERT_EQ(found.size(), c.findings.size()) << [&] {
      std::string all;
      for (const Finding& f : found)
        all += std::to_string(f.line) + ":" + std::to_string(f.offset) + " " + f.what + "\n";
      return all;
    }();
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, c.findings[i].line) << found[i].what;
      EXPECT_EQ(found[i].offset, c.findings[i].offset) << found[i].what;
      EXPECT_NE(found[i].what.find(c.findings[i].what), std::string::npos) << found[i].what;
    }
  }
}

TEST(CheckCommand, PrintsFindingsWithFileLineAndOffset) {
  StartFolder dir;
  dir.write("clean.gam", "50\r\n14,0.5,0\r\n");
  dir.write("lf.gam", "50\n1.000,0.5,0\n");
  ToolResult r = run_gamtool(dir.path(), {"check", "clean.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  r = run_gamtool(dir.path(), {"check", "clean.gam", "lf.gam", "nosuch.gam"});
  EXPECT_EQ(r.exit_code, 1);
  // A file without findings prints nothing, so the first line of output already belongs to lf.gam.
  // The missing third file does not suppress it.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "lf.gam:1: byte 2: line end is LF only: \"50\u23CE1.000\" reads as 501 (reference "
            "impedance)");
  EXPECT_EQ(r.err, "gamtool: nosuch.gam: No such file or directory\n");
}

}  // namespace
}  // namespace gamtool::test
