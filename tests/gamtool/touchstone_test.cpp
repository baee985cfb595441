// Touchstone files both ways: every unit, format and parameter by hand-written
// files, the malformed ones with their line, the shortest texts, and the way
// round to-s1p, from-s1p, kelvor, which must give the table of the original.
#include "gamtool/touchstone.h"

#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>

#include "e2e/run_kelvor.h"
#include "gamtool/shortest_text.h"
#include "gamtool/support.h"
#include "textio/number_scan.h"

namespace gamtool::test {
namespace {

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

// The points bit for bit.
void expect_same_points(const std::vector<ReflectionPoint>& got,
                        const std::vector<ReflectionPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(hex(got[i].frequency_mhz), hex(want[i].frequency_mhz)) << i;
    EXPECT_EQ(hex(got[i].magnitude), hex(want[i].magnitude)) << i;
    EXPECT_EQ(hex(got[i].angle_degrees), hex(want[i].angle_degrees)) << i;
  }
}

// The file read as a one-port file gives the case's reference and points.
void expect_parses(const ParseCase& c) {
  SCOPED_TRACE(c.name);
  OnePort port;
  TouchstoneError error;
  ASSERT_TRUE(parse_touchstone(c.file, port, error)) << error.line << ": " << error.what;
  EXPECT_EQ(hex(port.reference_ohms), hex(c.reference));
  expect_same_points(port.points, c.points);
}

TEST(Touchstone, EveryUnitFormatAndParameter) {
  const ParseCase cases[] = {
      {"no option line: GHZ S MA R 50", "! a comment\n1.5 0.5 30\n", 50, {{1500, 0.5f, 30}}},
      {"MHZ keeps the text's own single",
       "# MHz S MA R 75\n14.2 0.3 -45\n",
       75,
       {{14.2f, 0.3f, -45}}},
      {"HZ and KHZ", "# hz s ma\n1e6 0.5 0\n", 50, {{1, 0.5f, 0}}},
      {"KHZ", "#KHZ S MA\n2500 0.5 0 ! trailing comment\n", 50, {{2.5f, 0.5f, 0}}},
      // The exact product, rounded once: 0.1 GHz is 100 MHz, and 14.2e-3 GHz
      // the single of 14.2, never that of the double 0.0142 times 1000.
      {"GHZ moved exactly",
       "# GHz S MA\n0.0142 0.5 0\n1e-1 0.5 0\n",
       50,
       {{14.2f, 0.5f, 0}, {100, 0.5f, 0}}},
      {"DB", "# MHZ S DB R 50\n10 -6.0205999 90\n", 50, {{10, 0.5f, 90}}},
      {"RI", "# MHZ S RI R 50\r\n10 0 0.5\r\n20 -0.5 0\r\n", 50, {{10, 0.5f, 90}, {20, 0.5f, 180}}},
      {"Z normalised in 1.x", "# MHZ Z RI R 50\n10 3 0\n", 50, {{10, 0.5f, 0}}},
      {"Y normalised in 1.x", "# MHZ Y MA R 50\n10 3 0\n", 50, {{10, 0.5f, 180}}},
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
  for (const ParseCase& c : cases) expect_parses(c);
}

// Every way a line may end gives the same points; a byte order mark is no
// part of the first line; a keyword's values may go on over the next lines.
TEST(Touchstone, LineEndsByteOrderMarkAndValuesOnLaterLines) {
  const std::string lf = "! old Mac\n# GHz S MA R 50\n1 0.5 30\n2 0.6 -45\n";
  const auto with = [&lf](const char* end) {
    std::string s;
    for (char c : lf) c == '\n' ? s += end : s += c;
    return s;
  };
  const ParseCase cases[] = {
      {"LF", lf, 50, {{1000, 0.5f, 30}, {2000, 0.6f, -45}}},
      {"CR alone", with("\r"), 50, {{1000, 0.5f, 30}, {2000, 0.6f, -45}}},
      {"CR LF", with("\r\n"), 50, {{1000, 0.5f, 30}, {2000, 0.6f, -45}}},
      {"CR alone, no comment",
       "# GHz S MA R 50\r1 0.5 30\r2 0.6 -45",
       50,
       {{1000, 0.5f, 30}, {2000, 0.6f, -45}}},
      {"mixed, blank lines, no last line end",
       "# GHz S MA R 50\r\n\r\r1 0.5 30\n\n\r2 0.6 -45",
       50,
       {{1000, 0.5f, 30}, {2000, 0.6f, -45}}},
      {"byte order mark", "\xEF\xBB\xBF" + lf, 50, {{1000, 0.5f, 30}, {2000, 0.6f, -45}}},
      {"byte order mark before data",
       "\xEF\xBB\xBF"
       "1 0.5 30\n",
       50,
       {{1000, 0.5f, 30}}},
      {"[Reference] on the next line",
       "[Version] 2.0\n# MHz S MA R 50\n[Number of Ports] 1\n[Reference]\n75\n"
       "[Number of Frequencies] 1\n[Network Data]\n10 0.5 0\n[End]\n",
       75,
       {{10, 0.5f, 0}}},
  };
  for (const ParseCase& c : cases) expect_parses(c);
  // The lines are counted by the same rule.
  OnePort port;
  TouchstoneError error;
  ASSERT_FALSE(parse_touchstone("# MHZ S MA\r1 0.5 0\r\n\r1 0.5 x\n", port, error));
  EXPECT_EQ(error.line, 4u);
}

TEST(Touchstone, MalformedFilesAreErrorsWithTheirLine) {
  struct Case {
    std::string file;
    std::size_t line;
    const char* what;
    std::string name = "";
    unsigned port = 0;
  };
  const std::string two_port_line = "1 0.1 0 0.2 0 0.3 0 0.4 0\n";
  const std::string four_port_rows =
      "1 0.1 0 0.2 0 0.3 0 0.4 0\n0.1 0 0.2 0 0.3 0 0.4 0\n0.1 0 0.2 0 0.3 0 0.4 0\n0.1 0 0.2 0 "
      "0.3 0 0.4 0\n";
  const Case cases[] = {
      {"# MHZ S MA\n1 2 3 4 5 6 7 8 9\n", 2,
       "a two-port file: from-s1p takes the reflection at one of its ports, --port 1 or --port 2",
       "-"},
      {"# MHZ S MA\n1 2 3 4 5 6 7 8 9\n", 2,
       "a one-port data line has 3 numbers, this one 9 (two-port data?", "x.s1p"},
      {"# MHZ S MA\n1 0.5 0\n1 2 3 4 5\n", 3, "noise data"},
      {"# MHZ S MA\n1 0.5 abc\n", 2, "malformed number 'abc'"},
      {"# MHZ S MA\n1 0.5\n", 2, "has 3 numbers, this one 2"},
      {"# MHZ H MA\n", 1, "H parameters: gamtool reads S, Y and Z"},
      {"# MHZ S XY\n", 1, "unknown option 'XY'"},
      {"# MHZ S MA R\n", 1, "the option R wants a number"},
      {"[Version] 2.0\n[Number of Ports] 1\n[Network Data]\n1 0.5 0\n", 3, "no option line"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 2\n", 3, "a two-port file: from-s1p"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 1\n[Number of Noise Frequencies] 2\n", 4,
       "noise data"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 1\n[Number of Frequencies] 2\n[Network "
       "Data]\n1 0.5 0\n",
       6, "says 2 but the file has 1"},
      {"# MHZ S MA\n1 0.5 1e999\n", 2, "beyond the range of a single"},
      {"# HZ S MA\n1e300 0.5 0\n", 2, "beyond the range of a single"},
      {"# MHZ S MA\n1 0.5 0x1p3\n", 2, "malformed number '0x1p3'"},
      {"# MHZ S MA\n1 0.5 nan\n", 2, "malformed number 'nan'"},
      // An option line after data, or a second one: which one holds is unclear.
      {"1 0.5 30\n# MHz S RI R 75\n2 0.6 -45\n", 2, "an option line after the data of line 1"},
      {"# MHZ S MA R 50\n# GHZ S DB R 75\n1 0.5 0\n", 2,
       "a second option line (the first is line 1)"},
      // No data at all.
      {"", 1, "no data"},
      {"! only\n! comments\n", 2, "no data"},
      {"# MHZ S MA R 50\n\n", 2, "no data"},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 1\n[Number of Frequencies] 0\n[Network "
       "Data]\n[End]\n",
       6, "no data"},
      {"\xFF\xFE#\0 \0", 1, "UTF-16 text"},
      // Files of more ports, by their names or their keywords.
      {"# GHZ S MA R 50\n" + four_port_rows, 2,
       "a 4-port file: from-s1p takes the reflection at one of its ports, --port 1 to --port 4",
       "x.s4p"},
      {"# GHZ S MA R 50\n1 0.1 0 0.2 0 0.3 0\n", 2, "a 3-port file: from-s1p", "tee.S3P"},
      {"# GHZ S MA R 50\n" + two_port_line, 2, "a two-port file", "line.s2p"},
      {"# GHZ S MA R 50\n" + two_port_line, 2, "--port 3: a two-port file has ports 1 and 2",
       "line.s2p", 3},
      {"# GHZ S MA R 50\n1 0.5 0\n", 2, "--port 2: a one-port file has port 1 only", "", 2},
      {"# GHZ S MA R 50\n" + two_port_line + "2 0.1 0 0.2 0 0.3 0 0.4 0 3 0.1 0\n", 3,
       "a two-port point has 9 numbers: this line goes on past the end of one", "a.s2p", 1},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 2\n[Reference] 50\n[Number of Frequencies] "
       "1\n",
       5, "[Reference] has 1 of its 2 impedances", "", 1},
      {"[Version] 2.0\n# MHZ S MA\n[Number of Ports] 2\n[Reference] 50\n", 4,
       "[Reference] has 1 of its 2 impedances", "", 1},
      // Texts of the file in a message are escaped.
      {"# MHZ S MA\n1 0.5 \x1B[2J\n", 2, "malformed number '\\x1B[2J'"},
      {std::string("# MHZ S MA\n1 0.5 3\0\n", 20), 2, "malformed number '3\\x00'"},
      {"# MHZ S \xC2\x9B"
       "31m\n",
       1, "unknown option '\\xC2\\x9B31m'"},
      // Port impedances: every point has one, with a positive real part.
      {"# GHZ S MA\n1 0.1 0\n! Port Impedance 0 29.25\n", 2,
       "a port impedance of 0 + j29.25 ohms: without a positive real part it defines no S"},
      {"# GHZ S MA\n1 0.1 0\n! Port Impedance 50 0\n2 0.1 0\n", 4,
       "this point has no Port Impedance comment where the points before have"},
      {"# GHZ S MA\n1 0.1 0\n2 0.1 0\n! Port Impedance 50 0\n", 3,
       "a Port Impedance comment where the points before have none"},
      {"# GHZ S MA\n! Port Impedance 50 0\n1 0.1 0\n", 2, "a Port Impedance comment before"},
      {"# GHZ Z MA\n1 0.1 0\n! Port Impedance 50 0\n", 2, "with Z or Y parameters"},
      // A port impedance of two ports cut short, by the next point or by the end.
      {"# GHZ S MA\n" + two_port_line + "! Port Impedance 50 0\n" + two_port_line, 3,
       "the Port Impedance comment has 2 of its 4 numbers", "a.s2p", 1},
      {"# GHZ S MA\n" + two_port_line + "! Port Impedance 50 0\n!\n", 3,
       "the Port Impedance comment has 2 of its 4 numbers", "a.s2p", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.file));
    OnePort port;
    TouchstoneReading reading;
    TouchstoneError error;
    TouchstoneRequest request;
    request.name = c.name;
    request.port = c.port;
    ASSERT_FALSE(read_touchstone(c.file, request, port, reading, error));
    EXPECT_EQ(error.line, c.line) << error.what;
    EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
  }
}

// The reflection at one port of files of two to four ports: each element of
// the matrix has its own value, so that the one taken shows where it stood.
TEST(Touchstone, ThePortAskedForInEveryLayout) {
  // S_ij = (i/10 + j/100) at (10 i + j) degrees, from 1: S_nn is 0.nn at nn degrees.
  const auto element = [](unsigned i, unsigned j) {
    const std::string nn = std::to_string(10 * i + j);
    return std::string("0.").append(nn).append(" ").append(nn);
  };
  // A 1.x file of the rows on lines of their own, or 2.0 with a layout.
  const auto file = [&](unsigned ports, const std::string& layout, bool two_port_one_line) {
    std::string s;
    if (!layout.empty()) {
      s += "[Version] 2.0\n# MHZ S MA R 50\n[Number of Ports] ";
      s += std::to_string(ports);
      s += '\n';
      if (ports == 2) s += "[Two-Port Data Order] 12_21\n";
      s += "[Number of Frequencies] 1\n[Matrix Format] ";
      s += layout;
      s += "\n[Network Data]\n";
    } else {
      s += "# MHZ S MA R 50\n";
    }
    s += "100";
    for (unsigned i = 1; i <= ports; ++i) {
      unsigned from = 1, to = ports;
      if (layout == "Lower") to = i;
      if (layout == "Upper") from = i;
      for (unsigned j = from; j <= to; ++j) {
        s += ' ';
        s += element(i, j);
      }
      if (!two_port_one_line) s += "\n";
    }
    if (two_port_one_line) s += "\n";
    if (!layout.empty()) s += "[End]\n";
    return s;
  };
  struct Case {
    std::string name;
    std::string file;
    unsigned ports;
  };
  const Case cases[] = {
      {"a.s2p", file(2, "", true), 2},       {"a.s3p", file(3, "", false), 3},
      {"a.s4p", file(4, "", false), 4},      {"a.ts", file(2, "Full", false), 2},
      {"a.ts", file(3, "Full", false), 3},   {"a.ts", file(3, "Lower", false), 3},
      {"a.ts", file(4, "Upper", false), 4},  {"a.ts", file(4, "Lower", false), 4},
      {"a.s4p", file(2, "Upper", false), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (unsigned n = 1; n <= c.ports; ++n) {
      OnePort port;
      TouchstoneReading reading;
      TouchstoneError error;
      TouchstoneRequest request{c.name, n, {}};
      ASSERT_TRUE(read_touchstone(c.file, request, port, reading, error))
          << error.line << ": " << error.what;
      EXPECT_EQ(reading.ports, c.ports);
      ASSERT_EQ(port.points.size(), 1u);
      const float magnitude = std::strtof(("0." + std::to_string(n * 11)).c_str(), nullptr);
      EXPECT_EQ(hex(port.points[0].magnitude), hex(magnitude)) << n;
      EXPECT_EQ(port.points[0].angle_degrees, static_cast<float>(11 * n)) << n;
    }
  }
  // The 1.x two-port order S11 S21 S12 S22, and 2.0's order keyword, take
  // S11 and S22 from the same places.
  OnePort port;
  TouchstoneReading reading;
  TouchstoneError error;
  ASSERT_TRUE(
      read_touchstone("[Version] 2.0\n# MHZ S RI R 50\n[Number of Ports] 2\n[Two-Port "
                      "Data Order] 21_12\n[Reference] 50\n 75\n[Network Data]\n1 0.1 0 "
                      "0.9 0 0.9 0 0.4 0\n[End]\n",
                      {"x.ts", 2, {}}, port, reading, error))
      << error.what;
  EXPECT_EQ(port.reference_ohms, 75);
  EXPECT_EQ(port.points[0].magnitude, 0.4f);
}

// Z and Y of networks of more ports against an independent computation:
// port 1 of a shunt resistor of 50 ohms between two ports of 50 ohms sees
// 25 ohms; a series resistor of 100 ohms, 150 ohms.
TEST(Touchstone, ImpedanceAndAdmittanceMatricesOfTwoPorts) {
  struct Case {
    std::string file;
    float magnitude, angle;
  };
  const Case cases[] = {
      {"# MHZ Z RI R 50\n1 1 0 1 0 1 0 1 0\n", static_cast<float>(1.0 / 3), 180},
      {"[Version] 2.0\n# MHZ Z RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] "
       "12_21\n[Network Data]\n1 50 0 50 0 50 0 50 0\n[End]\n",
       static_cast<float>(1.0 / 3), 180},
      {"[Version] 2.0\n# MHZ Y RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] "
       "12_21\n[Network Data]\n1 0.01 0 -0.01 0 -0.01 0 0.01 0\n[End]\n",
       0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OnePort port;
    TouchstoneReading reading;
    TouchstoneError error;
    ASSERT_TRUE(read_touchstone(c.file, {"n.s2p", 1, {}}, port, reading, error)) << error.what;
    EXPECT_EQ(hex(port.points[0].magnitude), hex(c.magnitude));
    EXPECT_EQ(port.points[0].angle_degrees, c.angle);
  }
  // Z = -G: no S at all.
  OnePort port;
  TouchstoneReading reading;
  TouchstoneError error;
  EXPECT_FALSE(read_touchstone("# MHZ Z RI R 50\n1 -1 0 0 0 0 0 -1 0\n", {"n.s2p", 1, {}}, port,
                               reading, error));
  EXPECT_NE(error.what.find("singular"), std::string::npos) << error.what;
}

// Port impedances of each point, and a reference asked for: S referred to
// one reference, by power waves, in doubles; the reading says what it did.
TEST(Touchstone, PortImpedancesAndTheReferenceAskedFor) {
  const auto expected = [](Complex s, Complex from, double to) {
    const Complex z = (s * from + std::conj(from)) / (1.0 - s);
    float m = 0, a = 0;
    polar_singles((z - to) / (z + to), m, a);
    return ReflectionPoint{0, m, a};
  };
  const std::string hfss =
      "!Data is not renormalized\n# GHZ S MA\n1 0.2 30\n! Gamma 0 1\n! Port Impedance 100 0\n"
      "2 0 0\n! Gamma 0 1\n! Port Impedance 25 0\n3 0 0\n! Port Impedance 50 50\n";
  struct Case {
    const char* what;
    std::string file;
    std::optional<float> reference;
    std::vector<ReflectionPoint> points;
    float reference_ohms;
  };
  const Case cases[] = {
      {"to the option line's R, else 50 ohms",
       hfss,
       {},
       {expected(std::polar(0.2, 30 * std::numbers::pi / 180), 100, 50),
        {0, static_cast<float>(1.0 / 3), 180},
        expected(0, {50, 50}, 50)},
       50},
      {"to the reference asked for",
       hfss,
       25,
       {expected(std::polar(0.2, 30 * std::numbers::pi / 180), 100, 25),
        {0, 0, 0},
        expected(0, {50, 50}, 25)},
       25},
      {"a plain file to another reference",
       "# MHZ S RI R 50\n1 0 0\n2 1 0\n",
       100,
       {{0, static_cast<float>(1.0 / 3), 180}, {0, 1, 0}},
       100},
      {"a reference that is the file's changes nothing",
       "# MHZ S MA R 75\n1 0.3 -45\n",
       75,
       {{0, 0.3f, -45}},
       75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnePort port;
    TouchstoneReading reading;
    TouchstoneError error;
    ASSERT_TRUE(read_touchstone(c.file, {"", 0, c.reference}, port, reading, error))
        << error.line << ": " << error.what;
    EXPECT_EQ(port.reference_ohms, c.reference_ohms);
    ASSERT_EQ(port.points.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(hex(port.points[i].magnitude), hex(c.points[i].magnitude)) << i;
      EXPECT_EQ(hex(port.points[i].angle_degrees), hex(c.points[i].angle_degrees)) << i;
    }
  }
  OnePort port;
  TouchstoneReading reading;
  TouchstoneError error;
  ASSERT_TRUE(read_touchstone(hfss, {}, port, reading, error));
  EXPECT_TRUE(reading.port_impedances && reading.renormalised && reading.complex_port_impedances);
  EXPECT_EQ(renormalisation_note(reading, port.reference_ohms),
            "S renormalised from the port impedance of each point (complex, real parts 25 to 100 "
            "ohms) to 50 ohms, as power waves");
  // Port impedances that are the reference: nothing to say, values as they are.
  ASSERT_TRUE(read_touchstone("# GHZ S RI R 50.0\n75 0.45 0.89\n! Port Impedance\t50.000\t0.000\n",
                              {}, port, reading, error));
  EXPECT_TRUE(reading.port_impedances);
  EXPECT_FALSE(reading.renormalised);
  EXPECT_EQ(renormalisation_note(reading, port.reference_ohms), "");
  // Many ports: the pairs go on over the comment lines after it, and the
  // port asked for takes its own.
  ASSERT_TRUE(
      read_touchstone("# GHZ S MA\n1 0 0 0.5 0\n0.5 0 0 0\n! Port Impedance 50 0 25 0\n"
                      "! Gamma 0 1 0 1\n",
                      {"x.s2p", 2, {}}, port, reading, error))
      << error.what;
  EXPECT_EQ(hex(port.points[0].magnitude), hex(static_cast<float>(1.0 / 3)));
  ASSERT_TRUE(
      read_touchstone("# GHZ S MA\n1 0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n"
                      "! Port Impedance50 0 50 0\n!   25 0 !\n",
                      {"x.s3p", 3, {}}, port, reading, error))
      << error.what;
  EXPECT_EQ(hex(port.points[0].magnitude), hex(static_cast<float>(1.0 / 3)));
}

// A file given in pieces of any size reads as the whole: a CR LF, a byte
// order mark or a number cut between two pieces included; the points come
// out as the lines after them are read.
TEST(Touchstone, PiecesOfAnySize) {
  const std::string files[] = {
      "\xEF\xBB\xBF! CR LF\r\n# GHZ S MA\r\n1 0.2 30\r\n! Port Impedance 100 0\r\n2 0 0\r\n! "
      "Port Impedance 25 0\r\n",
      "# MHZ S RI R 75\r1 0.1 0.2\r2 0.3 -0.4\r\r\n3 1e-3 5e-1",
      "# GHZ S MA R 50\n1 0.1 0 0.2 0 0.3 0 0.4 0\n2 0.1 0 0.2 0 0.3 0 0.4 0\n1 2 3 4 5\n",
      "# MHZ S MA\n1 0.5 0\n1 0.5 x\n",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(shown(file));
    OnePort whole;
    TouchstoneReading reading;
    TouchstoneError whole_error;
    const TouchstoneRequest request{"f.s2p", 2, {}};
    const TouchstoneRequest one_port{"f.s1p", 0, {}};
    const TouchstoneRequest& r = file.find("0.4 0") != std::string::npos ? request : one_port;
    const bool ok = read_touchstone(file, r, whole, reading, whole_error);
    for (std::size_t size : {1, 2, 3, 7}) {
      TouchstoneReader reader(r);
      std::vector<ReflectionPoint> points;
      std::vector<TouchstonePoint> ready;
      bool fine = true;
      for (std::size_t at = 0; fine && at < file.size(); at += size) {
        fine = reader.take(std::string_view(file).substr(at, size));
        reader.take_points(ready);
        for (const TouchstonePoint& p : ready) points.push_back(p.record);
      }
      fine = fine && reader.finish();
      reader.take_points(ready);
      for (const TouchstonePoint& p : ready) points.push_back(p.record);
      ASSERT_EQ(fine, ok) << size;
      if (!ok) {
        EXPECT_EQ(reader.error().line, whole_error.line);
        EXPECT_EQ(reader.error().what, whole_error.what);
        continue;
      }
      EXPECT_EQ(reader.reference_ohms(), whole.reference_ohms);
      SCOPED_TRACE(size);
      expect_same_points(points, whole.points);
    }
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
    std::snprintf(line, sizeof line, "%.9g, %.10g, %.8g\r\n",
                  std::uniform_real_distribution<double>(0.1, 6000)(random),
                  std::uniform_real_distribution<double>(0, 1)(random),
                  std::uniform_real_distribution<double>(-720, 720)(random));
    input += line;
  }
  input += "100.00000001,1,0\r\n200,0.5,0\r\n";  // kelvor stops here with Overflow
  dir.write("orig.gam", input);
  ToolResult r = run_gamtool(dir.path(), {"to-s1p", "orig.gam"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string s1p = dir.read("orig.s1p");
  EXPECT_EQ(s1p.substr(0, s1p.find("# ")),
            "! gamtool to-s1p from orig.gam\n! reference impedance 50 ohms\n");
  EXPECT_TRUE(s1p.ends_with("\n! 202 records\n"));
  EXPECT_NE(s1p.find("# MHZ S MA R 50\n"), std::string::npos);
  r = run_gamtool(dir.path(), {"from-s1p", "-o", "BACK.GAM", "orig.s1p"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const KelvorTable original = kelvor_table(input);
  const KelvorTable back = kelvor_table(dir.read("BACK.GAM"));
  EXPECT_EQ(back.table, original.table);
  EXPECT_EQ(back.exit_code, 255);
  EXPECT_EQ(dir.read("BACK.GAM").find('\n'), dir.read("BACK.GAM").find("\r\n") + 1);
}

TEST(TouchstoneCommands, ErrorsNameFileAndLineAndWriteNothing) {
  StartFolder dir;
  dir.write("two.s1p", "# MHZ S MA\n1 2 3 4 5 6 7 8 9\n");
  ToolResult r = run_gamtool(dir.path(), {"from-s1p", "two.s1p"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "gamtool: two.s1p:2: a one-port data line has 3 numbers, this one 9 (two-port data? a "
            "two-port file is named .s2p)\n");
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
  const std::string python = python_with_scikit_rf();
  if (python.empty()) GTEST_SKIP() << "scikit-rf is not installed";
  StartFolder dir;
  const std::string input = "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n100,0.2,-45\r\n500,0.9,170\r\n";
  dir.write("in.gam", input);
  ASSERT_EQ(run_gamtool(dir.path(), {"to-s1p", "in.gam"}).exit_code, 0);
  const std::string table = kelvor_table(input).table;
  dir.write("table.txt", table);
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
  const std::string command =
      "cd '" + dir.path().string() + "' && " + python + " agree.py > out.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << dir.read("out.txt");
}

}  // namespace
}  // namespace gamtool::test
