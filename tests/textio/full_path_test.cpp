/*
 * Checks build_full_path against a table of names, each with either its canonical path or the
 * error number it must raise, and then checks the length limit separately. Every table row goes
 * through one loop, where a normal return and a FatalError are both compared with the row. A
 * mismatch is reported with the name and does not stop the later rows.
 */
#include "textio/full_path.h"

#include <gtest/gtest.h>

#include "errors/run_error.h"

namespace kelvor {
namespace {

struct Case {
  const char* name;
  const char* path;  // nullptr: the error below
  int error;
  // Concerns the last component only: "d?\\x" has its wildcard in a directory and expects false.
  bool wildcard = false;
};

// Without a point, characters 9 to 11 become the extension and the rest is dropped, so
// "results-of-today" gives RESULTS-.OF-. With a point, a base over 8 characters is an error, while
// a long extension is cut to 3.
const Case kCases[] = {
    // Drive and root.
    {"DATA.GAM", "C:\\DATA.GAM", 0},
    {"c:data.gam", "C:\\DATA.GAM", 0},
    {"C:\\data.gam", "C:\\DATA.GAM", 0},
    {"/data.gam", "C:/DATA.GAM", 0},
    {"sub/x", "C:\\SUB/X", 0},
    {"D:DATA", nullptr, kDeviceUnavailable},
    {"a:\\..\\x", nullptr, kDeviceUnavailable},
    {"@:X", nullptr, kDeviceUnavailable},
    // 8.3 folding.
    {"results-of-today", "C:\\RESULTS-.OF-", 0},
    {"RESULTSABC", "C:\\RESULTSA.BC", 0},
    {"ABCDEFGH.GAMX", "C:\\ABCDEFGH.GAM", 0},
    {"MEASUREMENT.GAM", nullptr, kBadFileName},
    {"dir.ext\\name", "C:\\DIR.EXT\\NAME", 0},
    {"\xE9t\xE9.gam", "C:\\\xE9T\xE9.GAM", 0},
    // Points.
    {"A.B.GAM", nullptr, kBadFileName},
    {"X..GAM", nullptr, kBadFileName},
    {".GAM", nullptr, kBadFileName},
    {"..X", nullptr, kBadFileName},
    {"...", nullptr, kBadFileName},
    {"sub\\.\\x", "C:\\SUB\\X", 0},
    {"sub\\..\\x", "C:\\X", 0},
    {"a\\b\\..\\..\\x", "C:\\X", 0},
    {"sub\\..", "C:\\", 0},
    {"sub\\.", "C:\\SUB\\", 0},
    {"..\\x", nullptr, kBadFileName},
    {"C:\\..\\X", nullptr, kBadFileName},
    {"sub\\..\\..\\x", nullptr, kBadFileName},
    // Forbidden characters and wildcards.
    {"a+b", nullptr, kBadFileName},
    {"a,b", nullptr, kBadFileName},
    {"a;b", nullptr, kBadFileName},
    {"a\"b", nullptr, kBadFileName},
    {"a|b", nullptr, kBadFileName},
    {"a[b", nullptr, kBadFileName},
    {"a=b", nullptr, kBadFileName},
    {"c:a:b", nullptr, kBadFileName},
    {"a\tb", nullptr, kBadFileName},
    {"a\x01"
     "b",
     nullptr, kBadFileName},
    {"da*a.gam", "C:\\DA*A.GAM", 0, true},
    {"d?\\x", "C:\\D?\\X", 0, false},
};

TEST(BuildFullPath, NamesAndTheirCanonicalPaths) {
  for (const Case& c : kCases) {
    try {
      FullPath p = build_full_path(c.name);
      EXPECT_NE(c.path, nullptr) << c.name << " gave " << p.text;
      // A std::string must not be compared with a null pointer.
      if (c.path != nullptr) {
        EXPECT_EQ(p.text, c.path) << c.name;
      }
      EXPECT_EQ(p.last_has_wildcard, c.wildcard) << c.name;
    } catch (const FatalError& e) {
      EXPECT_EQ(c.path, nullptr) << c.name << " raised " << e.number;
      EXPECT_EQ(e.number, c.error) << c.name;
    }
  }
}

TEST(BuildFullPath, AtMost129Characters) {
  // "C:\" and 13 components of 8 characters with their separators make 120;
  // a last component of 9 makes 129.
  std::string name;
  for (int i = 0; i < 13; ++i) name += "ABCDEFGH\\";
  name += "ABCDEF.GH";
  EXPECT_EQ(build_full_path(name).text.size(), 129u);
  try {
    // GHI is still a valid extension, so only the length, now 130, can raise the error.
    build_full_path(name + "I");
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number, kBadFileName);
  }
  // ".." gives the room back.
  std::string detour = name;
  // The input grows from 126 to 132 characters, yet resolves to the same 129: the limit applies to
  // the resolved path.
  detour.insert(detour.size() - 9, "XY\\..\\");
  EXPECT_EQ(build_full_path(detour).text, build_full_path(name).text);
}

}  // namespace
}  // namespace kelvor
