// Touchstone files both ways: every unit, format and parameter by hand-written
// files, the malformed ones with their line, the shortest texts, and the way
// round to-s1p, from-s1p, kelvor, which must give the table of the original.
#include "gamtool/touchstone.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>

#include "e2e/run_kelvor.h"
#include "gamtool/shortest_text.h"
#include "gamtool/support.h"
#include "textio/number_scan.h"

namespace gamtool::test {
namespace {

// Gives a single's bits as eight digits, 1.0 as 3F800000, so that the comparisons in these tests
// are exact to the last bit. It also tells -0 (80000000) from 0, which == does not, and shows both
// patterns when a test fails.
std::string hex(float f) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", std::bit_cast<std::uint32_t>(f));
  return b;
}

TEST(ShortestText, ReadsBackToTheSameSingleInBothReaders) {
  use_arithmetic_of_the_run();
  struct Case {
    float value;
    const char* text;
  };
  // The text is the shortest that reads back to the same single, not its exact value: 1e-45 stands
  // for the smallest single, about 1.4e-45. Negative zero loses its sign.
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {50.0f, "50"},
      {14.2f, "14.2"},
      {0.1f, "0.1"},
      {123456792.0f, "123456792"},
      {1.5e10f, "1.5e+10"},
      {1e-45f, "1e-45"},
      {3.4028235e38f, "3.4028235e+38"},
      {-45.0f, "-45"},
      {13.344383f, "13.344383"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest_single_text(c.value), c.text) << hex(c.value);
  // Every kind of single, by a walk over the bit patterns.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    // Patterns with all exponent bits set are infinities or NaNs, which have no number text.
    if (!std::isfinite(f)) continue;
    const std::string t = shortest_single_text(f);
    // Both readers must return the very bits: kelvor's scanner for the .GAM side and strtof for
    // other programs. As -0 is written "0", either zero is expected back as +0.
    ASSERT_EQ(hex(kelvor::scan_single(t).value), hex(f == 0 ? 0.0f : f)) << t;
    ASSERT_EQ(hex(std::strtof(t.c_str(), nullptr)), hex(f == 0 ? 0.0f : f)) << t;
  }
}

// Whatever the unit, format and parameter of the file, the points are expected as MHz, magnitude
// and degrees.
struct ParseCase {
  const char* name;
  std::string file;
  float reference;
  std::vector<ReflectionPoint> points;
};

void expect_points(const OnePort& port, const ParseCase& c) {
  EXPECT_EQ(hex(port.reference_ohms), hex(c.reference));
  // A wrong count ends only this helper, before the loop could index past the shorter list; the
  // caller goes on with its next case.
  ASSERT_EQ(port.points.size(), c.points.size());
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    EXPECT_EQ(hex(port.points[i].frequency_mhz), hex(c.points[i].frequency_mhz)) << i;
    EXPECT_EQ(hex(port.points[i].magnitude), hex(c.points[i].magnitude)) << i;
    EXPECT_EQ(hex(port.points[i].angle_degrees), hex(c.points[i].angle_degrees)) << i;
  }
}

TEST(Touchstone, EveryUnitFormatAndParameter) {
  // Some rows by their numbers: -6.0206 dB is 10^(-6.0206/20) = 0.5. A normalised Z of 3 gives (3
  // - 1) / (3 + 1) = 0.5, and a Y of 3 gives -0.5, which is 0.5 at 180 degrees. In 2.0 files the
  // values are absolute: 150 ohms over 50 is again 3. In the last row [Reference] 25 overrules R
  // 50, so 0.01 siemens becomes 0.25, and the magnitude is 0.75 / 1.25 = 0.6.
  const ParseCase cases[] = {
      {"no option line: GHZ S MA R 50", "! a comment\n1.5 0.5 30\n", 50, {{1500, 0.5f, 30}}},
      {"MHZ keeps the text's own single",
       "# MHz S MA R 75\n14.2 0.3 -45\n",
       75,
       {{14.2f, 0.3f, -45}}},
      {"HZ and KHZ", "# hz s ma\n1e6 0.5 0\n", 50, {{1, 0.5f, 0}}},
      {"KHZ", "#KHZ S MA\n2500 0.5 0 ! trailing comment\n", 50, {{2.5f, 0.5f, 0}}},
      {"DB", "# MHZ S DB R 50\n10 -6.0205999 90\n", 50, {{10, 0.5f, 90}}},
      {"RI", "# MHZ S RI R 50\r\n10 0 0.5\r\n20 -0.5 0\r\n", 50, {{10, 0.5f, 90}, {20, 0.5f, 180}}},
      {"Z normalised in 1.x", "# MHZ Z RI R 50\n10 3 0\n", 50, {{10, 0.5f, 0}}},
      {"Y normalised in 1.x", "# MHZ Y MA R 50\n10 3 0\n", 50, {{10, 0.5f, 180}}},
      {"only the first option line counts",
       "# MHZ S MA R 50\n# GHZ S DB R 75\n1 0.5 0\n",
       50,
       {{1, 0.5f, 0}}},
      {"2.0 with Z in ohms",
       "[Version] 2.0\n# MHz Z RI R 50\n[Number of Ports] 1\n[Number of Frequencies] 2\n[Network "
       "Data]\n"
       "10 150 0\n20 50 0\n[End]\n",
       50,
       {{10, 0.5f, 0}, {20, 0, 0}}},
      {"2.0 with [Reference] and Y in siemens",
       "[version] 2.0\n# GHZ Y MA R 50\n[Number of Ports] 1\n[Reference] 25\n[Network Data]\n0.01 "
       "0.01 0\n",
       25,
       {{10, std::abs(static_cast<float>((1 - 0.25) / (1 + 0.25))), 0}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    OnePort port;
    TouchstoneError error;
    ASSERT_TRUE(parse_touchstone(c.file, port, error)) << error.line << ": " << error.what;
    expect_points(port, c);
  }
}

TEST(Touchstone, MalformedFilesAreErrorsWithTheirLine) {
  struct Case {
    std::string file;
    std::size_t line;
    const char* what;
  };
  // The first data line fixes what follows: nine numbers there mean a two-port file, while five
  // after a line of three mean noise data. A count that does not fit is reported at the last data
  // line, here 6. 1e999 is too large even for a double and so is malformed; 1e300 is a good
  // double, but after scaling to MHz it still exceeds a single.
  const Case cases[] = {
      {"# MHZ S MA\n1 2 3 4 5 6 7 8 9\n", 2, "two-port data"},
      {"# MHZ S MA\n1 0.5 0\n1 2 3 4 5\n", 3, "noise data"},
      {"# MHZ S MA\n1 0.5 abc\n", 2, "malformed number 'abc'"},
      {"# MHZ S MA\n1 0.5\n", 2, "has 3 numbers, this one 2"},
      {"# MHZ H MA\n", 1, "H parameters belong to two-port files"},
      {"# MHZ S XY\n", 1, "unknown option 'XY'"},
      {"# MHZ S MA R\n", 1, "the option R wants a number"},
      {"[Version] 2.0\n[Number of Ports] 1\n[Network Data]\n1 0.5 0\n", 3, "no option line"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 2\n", 3, "a file of 2 ports"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 1\n[Number of Noise Frequencies] 2\n", 4,
       "noise data"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 1\n[Number of Frequencies] 2\n[Network "
       "Data]\n1 0.5 0\n",
       6, "says 2 but the file has 1"},
      {"# MHZ S MA\n1 0.5 1e999\n", 2, "malformed number '1e999'"},
      {"# HZ S MA\n1e300 0.5 0\n", 2, "beyond the range of a single"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OnePort port;
    TouchstoneError error;
    // The error is looked at only after a refusal, so a file that parses ends the test here.
    ASSERT_FALSE(parse_touchstone(c.file, port, error));
    EXPECT_EQ(error.line, c.line) << error.what;
    EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
  }
}

// .GAM to Touchstone and back, then kelvor: the table of the original, byte
// for byte, including a run that stops at an open circuit.
TEST(TouchstoneCommands, RoundTripGivesKelvorsOriginalTable) {
  StartFolder dir;
  std::mt19937 random(11);
  std::string input = "50.0\r\n";
  for (int i = 0; i < 200; ++i) {
    char line[128];
    // The numbers carry up to ten digits, more than a single needs, so the way through Touchstone
    // must round each of them to the same single as kelvor does when it reads the original.
    std::snprintf(line, sizeof line, "%.9g, %.10g, %.8g\r\n",
                  std::uniform_real_distribution<double>(0.1, 6000)(random),
                  std::uniform_real_distribution<double>(0, 1)(random),
                  std::uniform_real_distribution<double>(-720, 720)(random));
    input += line;
  }
  // 100.00000001 is exactly 100 as a single. The record behind the stop never reaches kelvor's
  // table, but to-s1p must carry it over all the same: 200 + 2 = 202 records.
  input += "100.00000001,1,0\r\n200,0.5,0\r\n";  // kelvor stops here with Overflow
  dir.write("orig.gam", input);
  ToolResult r = run_gamtool(dir.path(), {"to-s1p", "orig.gam"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string s1p = dir.read("orig.s1p");
  EXPECT_EQ(s1p.substr(0, s1p.find("# ")),
            "! gamtool to-s1p from orig.gam\n! 202 records, reference impedance 50 ohms\n");
  EXPECT_NE(s1p.find("# MHZ S MA R 50\n"), std::string::npos);
  r = run_gamtool(dir.path(), {"from-s1p", "-o", "BACK.GAM", "orig.s1p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const KelvorTable original = kelvor_table(input);
  const KelvorTable back = kelvor_table(dir.read("BACK.GAM"));
  // Tables are compared rather than the .GAM files, whose texts may differ: the numbers come back
  // in their shortest form.
  EXPECT_EQ(back.table, original.table);
  EXPECT_EQ(back.exit_code, 255);
  // The first line feed must be the second byte of the first CR LF, so a lone one at the first
  // line end fails.
  EXPECT_EQ(dir.read("BACK.GAM").find('\n'), dir.read("BACK.GAM").find("\r\n") + 1);
}

TEST(TouchstoneCommands, ErrorsNameFileAndLineAndWriteNothing) {
  StartFolder dir;
  dir.write("two.s1p", "# MHZ S MA\n1 2 3 4 5 6 7 8 9\n");
  ToolResult r = run_gamtool(dir.path(), {"from-s1p", "two.s1p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      r.err,
      "gamtool: two.s1p:2: two-port data (9 numbers a line): gamtool reads one-port files only\n");
  // The default output name is looked for, since a refused file must not leave a partial result
  // behind.
  EXPECT_FALSE(dir.exists("two.GAM"));
  dir.write("short.gam", "50\r\n14,0.5\r\n");
  r = run_gamtool(dir.path(), {"to-s1p", "short.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gamtool: short.gam:3: Input past end of file\n");
  EXPECT_FALSE(dir.exists("short.s1p"));
}

// scikit-rf, where it is installed, reads the .s1p and finds the table's R and
// X to single precision.
TEST(TouchstoneCommands, ScikitRfAgreesWithTheTable) {
  // Debian's python3-scikit-rf lives in the system's Python.
  std::string python;
  for (const char* p : {"/usr/bin/python3", "python3"}) {
    // The first interpreter that can import skrf is kept; later ones are not tried.
    if (python.empty() &&
        std::system((std::string(p) + " -c 'import skrf' >/dev/null 2>&1").c_str()) == 0)
      python = p;
  }
  // The package is optional, so its absence skips the test rather than failing it.
  if (python.empty()) GTEST_SKIP() << "scikit-rf is not installed";
  StartFolder dir;
  const std::string input = "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n100,0.2,-45\r\n500,0.9,170\r\n";
  dir.write("in.gam", input);
  ASSERT_EQ(run_gamtool(dir.path(), {"to-s1p", "in.gam"}).exit_code, 0);
  const std::string table = kelvor_table(input).table;
  dir.write("table.txt", table);
  // The script drops the two heading lines and works out Z = Z0 (1 + S) / (1 - S) for each
  // frequency. The tolerance for R and X follows |Z|, not the part compared, because a small part
  // beside a large one has lost digits: at 150 ohms it is 0.003.
  dir.write("agree.py",
            "import skrf, sys\n"
            "n = skrf.Network('in.s1p')\n"
            "rows = [l.split(',') for l in open('table.txt', "
            "newline='').read().split('\\r\\n')[2:] if l]\n"
            "assert len(rows) == len(n.f), (len(rows), len(n.f))\n"
            "# Debian's 0.15 fails in Network.z on today's numpy: Z from its S and Z0.\n"
            "s, z0 = n.s[:, 0, 0], n.z0[:, 0]\n"
            "for (f, r, x), fz, z in zip(rows, n.f, z0 * (1 + s) / (1 - s)):\n"
            "    assert abs(float(f) - fz / 1e6) <= 1e-6 * abs(float(f)), (f, fz)\n"
            "    for want, got in ((float(r), z.real), (float(x), z.imag)):\n"
            "        assert abs(want - got) <= 2e-5 * max(1.0, abs(z)), (want, got)\n"
            "print('agree')\n");
  // Both streams go to out.txt, so a failed assertion in Python appears in the test's message.
  const std::string command =
      "cd '" + dir.path().string() + "' && " + python + " agree.py > out.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("out.txt");
}

}  // namespace
}  // namespace gamtool::test
