// What kelvor will make of a .GAM file that from-s1p writes: the names its
// question can open, the record its run stops on, frequencies that collapse.
#include "gamtool/gam_warnings.h"

#include <gtest/gtest.h>

#include "e2e/run_kelvor.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

// The names are tried on kelvor itself: its dialogue opens the file by the
// name typed, or says it cannot.
TEST(GamWarnings, NamesKelvorCanOpen) {
  struct Case {
    std::string name;
    bool opens;
  };
  const Case cases[] = {
      {"DATA.GAM", true},       {"data.gam", true},
      {"Sweep_01.Gam", true},   {"A B.GAM", true},
      {"12345678.GAM", true},   {"caf\xC3\xA9.GAM", true},
      {"123456789.GAM", false}, {"ring slot measured.GAM", false},
      {"ro,1.GAM", false},      {"a+b.GAM", false},
      {"x.y.GAM", false},       {" lead.GAM", false},
      {"trail .GAM", true},     {"data.s1p.GAM", false},
      {"data.txt", false},      {"DATA", false},
      {"a[1].GAM", false},      {"NUL.GAM", false},
      {"con.gam", false},       {"a\tb.GAM", false},
      {"semi;.GAM", false},     {"a\\b.GAM", false},
      {"a=b.GAM", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string problem = kelvor_name_problem(c.name);
    EXPECT_EQ(problem.empty(), c.opens) << problem;
    // kelvor's own dialogue, where the name can be made and typed.
    if (c.name.find_first_of("\\\t") != std::string::npos) continue;
    StartFolder dir;
    dir.write(c.name, "50\r\n14,0.5,0\r\n");
    const RunResult r = dir.run(c.name + "\r\nOUT.TXT\r\n\r\n");
    const bool opened =
        dir.exists("OUT.TXT") && dir.read("OUT.TXT").find("14,") != std::string::npos;
    EXPECT_EQ(opened, c.opens) << shown(r.out);
  }
}

TEST(GamWarnings, TheStopAndFrequenciesThatCollapse) {
  use_arithmetic_of_the_run();
  RecordWarnings clean(50);
  clean.add({100, 0.5f, 0}, 100);
  clean.add({200, 1, 180}, 200);
  EXPECT_TRUE(clean.warnings().empty());

  RecordWarnings open(50);
  open.add({100, 0.5f, 0}, 100);
  open.add({100.000001f, 0.5f, 0}, 100.000001);  // the same single
  open.add({200, 1, 0}, 200);                    // an open circuit stops kelvor
  open.add({300, 0.5f, 0}, 300);
  open.add({300, 0.5f, 0}, 300.0000001);
  const std::vector<std::string> w = open.warnings();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0],
            "kelvor's run stops at record 3 (200 MHz): Overflow (|G| = 1 at angle 0); its table "
            "holds the 2 records before it");
  EXPECT_EQ(w[1],
            "records 1 and 2 both have the frequency 100 MHz in kelvor's singles, 100 and "
            "100.000001 MHz in the file; 2 records have the single frequency of the record before "
            "them so");
  // A frequency the file repeats is no collapse.
  RecordWarnings repeated(50);
  repeated.add({100, 0.5f, 0}, 100);
  repeated.add({100, 0.5f, 0}, 100);
  EXPECT_TRUE(repeated.warnings().empty());
}

}  // namespace
}  // namespace gamtool::test
