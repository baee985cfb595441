// gamtool export: its rows are kelvor's table, record for record and digit
// for digit, up to where kelvor stops; the figures read off each record agree
// with an independent computation and take their documented values where
// they are infinite or undefined; the exact impedance is that of the file's
// decimals; CSV and JSON are what their readers read.
#include "gamtool/export_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <random>

#include "e2e/run_kelvor.h"
#include "gamtool/shortest_text.h"
#include "gamtool/support.h"
#include "gamtool/table.h"

namespace gamtool::test {
namespace {

// The fields of CSV lines ended by CR LF, none of them quoted.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::vector<std::string> fields(1);
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] == ',') {
        fields.emplace_back();
      } else {
        fields.back().push_back(text[i]);
      }
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

// The standard output of /usr/bin/python3 running the script on the file.
std::string python(const std::string& script, const std::filesystem::path& file) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' '" + file.string() + "' 2>&1";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  for (char buffer[4096]; const std::size_t n = std::fread(buffer, 1, sizeof buffer, p);)
    out.append(buffer, n);
  pclose(p);
  return out;
}

bool have_python() { return std::filesystem::exists("/usr/bin/python3"); }

// For random files of every shape, the frequency, R and X columns are the
// lines of kelvor's own table, and the export stops where kelvor stops, with
// its error.
TEST(Export, RAndXAreKelvorsTable) {
  std::mt19937 random(27);
  StartFolder dir;
  for (int file = 0; file < 100; ++file) {
    const std::string input = random_gam_file(random, file);
    SCOPED_TRACE("input:\n" + shown(input));
    const KelvorTable k = kelvor_table(input);
    dir.write("in.gam", input);
    const ToolResult r = run_gamtool(dir.path(), {"export", "in.gam"});
    const auto rows = csv_rows(r.out);
    ASSERT_FALSE(rows.empty());
    std::string lines(kTableHeading);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 9u);
      lines += rows[i][0] + "," + rows[i][3] + "," + rows[i][4] + "\r\n";
    }
    EXPECT_EQ(shown(lines), shown(k.table));
    EXPECT_EQ(r.exit_code, k.exit_code == 0 ? 0 : 1);
    if (k.exit_code != 0) {
      // "gamtool: in.gam: record N: Error", the error kelvor reports.
      const std::string error =
          r.err.substr(r.err.rfind(": ") + 2, r.err.size() - 1 - (r.err.rfind(": ") + 2));
      EXPECT_NE(k.out.find(kelvor::test::report(error)), std::string::npos) << r.err << k.out;
      const std::string record = "record " + std::to_string(rows.size()) + ": ";
      EXPECT_TRUE(r.err.find(record) != std::string::npos ||
                  r.err.find("reference impedance: ") != std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// Return loss, VSWR, mismatch loss and Q of each row against the same
// figures of Z = Z0 (1 + G) / (1 - G) in complex long doubles, from the
// singles of the file (texts that read back to them); another formula, so
// within a few units of a double's last place, not to the bit.
TEST(Export, DerivedColumnsAgainstAnIndependentComputation) {
  std::mt19937 random(5);
  std::string input = "50\r\n";
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 2000; ++i) {
    const float m = std::uniform_real_distribution<float>(0.001f, 0.99f)(random);
    const float a = std::uniform_real_distribution<float>(-720, 720)(random);
    points.emplace_back(m, a);
    input += std::to_string(i + 1) + "," + shortest_single_text(m) + "," + shortest_single_text(a) +
             "\r\n";
  }
  StartFolder dir;
  dir.write("sweep.gam", input);
  const ToolResult r = run_gamtool(dir.path(), {"export", "sweep.gam"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), points.size() + 1);
  const auto near = [](const std::string& text, long double expected, long double tolerance) {
    const long double got = std::strtold(text.c_str(), nullptr);
    return std::fabs(got - expected) <= tolerance * std::fabs(expected) + 1e-300L;
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [m, a] = points[i];
    SCOPED_TRACE(shortest_single_text(m) + " at " + shortest_single_text(a));
    const std::complex<long double> g =
        std::polar<long double>(m, a * std::numbers::pi_v<long double> / 180);
    const std::complex<long double> z = (1.0L + g) / (1.0L - g);
    const long double size = std::abs(g);
    const std::vector<std::string>& row = rows[i + 1];
    EXPECT_TRUE(near(row[5], -20 * std::log10(size), 1e-13)) << row[5];
    EXPECT_TRUE(near(row[6], (1 + size) / (1 - size), 1e-13)) << row[6];
    EXPECT_TRUE(near(row[7], -10 * std::log10(1 - size * size), 1e-12)) << row[7];
    EXPECT_TRUE(near(row[8], std::fabs(z.imag()) / z.real(), 1e-11)) << row[8];
  }
}

// Where a figure is infinite or undefined: |G| = 0, 1 and above, R = 0 and
// R < 0, the short (0 / 0); a negative magnitude is the opposite angle; a
// text that is no plain decimal is what kelvor reads.
TEST(Export, EdgeValues) {
  StartFolder dir;
  dir.write("edge.gam",
            "50\r\n"
            "14,0,0\r\n"      // |G| = 0: the match
            "15,1,90\r\n"     // |G| = 1: lossless, R = 0
            "16,1,180\r\n"    // the short: Z = 0
            "17,1.5,10\r\n"   // |G| > 1: R < 0
            "18,-.5,0\r\n"    // G = -0.5
            "19,1,360\r\n"    // a whole turn: the open circuit, which kelvor converts
            "20,.5,&H10\r\n"  // 16 degrees
            "21,.1234567890123456789,-90\r\n");
  const ToolResult r = run_gamtool(dir.path(), {"export", "--exact", "edge.gam"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto rows = csv_rows(r.out);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")),
            "freq_mhz,gamma_mag,gamma_deg,r_ohm,x_ohm,return_loss_db,vswr,mismatch_loss_db,q,"
            "r_exact_ohm,x_exact_ohm,r_rel_err,x_rel_err");
  struct Expected {
    const char* gamma;          // gamma_mag,gamma_deg
    const char* figures;        // return_loss_db,vswr,mismatch_loss_db,q
    const char* exact;          // r_exact_ohm,x_exact_ohm
    bool r_rel_err, x_rel_err;  // given (else empty)
  };
  const Expected expected[] = {
      {"0,0", "inf,1,0,0", "50,0", true, true},
      {"1,90", "0,inf,inf,inf", "0,50", false, true},
      {"1,180", "0,inf,inf,", "0,0", false, false},
      {"1.5,10", "-3.5218251811136247,,,", "-211.45100861553993,88.12339754861496", true, true},
      {"-.5,0", "6.020599913279624,3,1.2493873660829993,0", "16.666666666666668,0", true, true},
      {"1,360", "0,inf,inf,", ",", false, false},
      {".5,16", "6.020599913279624,3,1.2493873660829993,0.36751647442266555",
       "129.8753905266034,47.73134564060415", true, true},
      {".1234568,-90",
       "18.169700312858076,1.2816901432394248,0.06670296817293003,0.2507351822385954",
       "48.49872394194531,-12.160336179686023", true, true},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::vector<std::string>& row = rows[i + 1];
    SCOPED_TRACE(row[0] + " MHz");
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[1] + "," + row[2], expected[i].gamma);
    EXPECT_EQ(row[5] + "," + row[6] + "," + row[7] + "," + row[8], expected[i].figures);
    EXPECT_EQ(row[9] + "," + row[10], expected[i].exact);
    EXPECT_EQ(!row[11].empty(), expected[i].r_rel_err) << row[11];
    EXPECT_EQ(!row[12].empty(), expected[i].x_rel_err) << row[12];
    // kelvor's single precision: its table within a few parts in 10^7 of the
    // exact values (a part in 10^5 where X is tiny against |Z|).
    for (const std::size_t k : {11u, 12u}) {
      if (!row[k].empty()) {
        EXPECT_LT(std::fabs(std::strtod(row[k].c_str(), nullptr)), 1e-5);
      }
    }
  }
  // The match's relative errors are 0: kelvor's table is exact there.
  EXPECT_EQ(rows[1][11] + "," + rows[1][12], "0,0");

  const ToolResult j = run_gamtool(dir.path(), {"export", "-f", "json", "edge.gam"});
  EXPECT_NE(j.out.find("{\"freq_mhz\": 14, \"gamma_mag\": 0, \"gamma_deg\": 0, \"r_ohm\": 50, "
                       "\"x_ohm\": 0, \"return_loss_db\": null, \"vswr\": 1, "
                       "\"mismatch_loss_db\": 0, \"q\": 0}"),
            std::string::npos)
      << j.out;
  EXPECT_NE(j.out.find("\"gamma_mag\": -0.5,"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"vswr\": null, \"mismatch_loss_db\": null, \"q\": null}"),
            std::string::npos);
}

// The exact impedance, from texts as written: more digits than a single
// holds, an exponent after D, and a reference impedance of its own.
TEST(Export, ExactImpedanceOfTheDecimals) {
  struct Case {
    const char* z0;
    const char* m;
    const char* degrees;
    long double r, x;
  };
  const Case cases[] = {
      {"50", ".5", "90", 30, 40},
      {"50", "0.2", "0", 75, 0},
      {"75.000000001", "0.2", "0", 75.000000001L * 1.5L, 0},
      {"50", "2D-1", "180", 50 / 1.5L, 0},
      {"50", "0.33333333333333333333", "-90", 40, -30},  // 1/3 at -90: (8 - 6i)/10 * 50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.z0) + " " + c.m + " " + c.degrees);
    const ExactImpedance z =
        exact_impedance(decimal_value(c.z0, 0), decimal_value(c.m, 0), decimal_value(c.degrees, 0));
    ASSERT_TRUE(z.defined);
    const long double tolerance = 1e-17L;
    EXPECT_LE(std::fabs(z.r - c.r), tolerance * std::fabs(c.r) + 1e-15L)
        << static_cast<double>(z.r);
    EXPECT_LE(std::fabs(z.x - c.x), tolerance * std::fabs(c.x) + 1e-15L)
        << static_cast<double>(z.x);
  }
  // No plain decimal: the value kelvor reads.
  for (const char* text : {"&H10", "12abc", "1\t5", "5%", "", "1E"})
    EXPECT_EQ(decimal_value(text, 7.5f), 7.5L) << text;
  EXPECT_EQ(decimal_value("-1.5#", 0), -1.5L);
  EXPECT_EQ(decimal_value("+.25E+1!", 0), 2.5L);
  // G = 1: infinite.
  EXPECT_FALSE(exact_impedance(50, 1, 720).defined);
}

// A file that kelvor stops: its rows up to the stop, the stop said; JSON and
// CSV of several files read by Python's readers, names with a comma and a
// quote among them.
TEST(ExportCommand, StopsFilesAndFormats) {
  StartFolder dir;
  dir.write("open.gam", "50\r\n14,0.5,0\r\n15,1,0\r\n16,0.5,0\r\n");
  dir.write("a \"b\", c.gam", kelvor::test::kSmallInput);
  dir.write("empty.gam", "");
  ToolResult r = run_gamtool(dir.path(), {"export", "open.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gamtool: open.gam: record 2: Overflow\n");
  EXPECT_EQ(csv_rows(r.out).size(), 2u);

  r = run_gamtool(dir.path(), {"export", "-f", "json", "open.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("], \"stopped\": {\"error\": \"Overflow\", \"record\": 2}}"),
            std::string::npos)
      << r.out;

  r = run_gamtool(dir.path(),
                  {"export", "-o", "all.csv", "open.gam", "a \"b\", c.gam", "empty.gam", "no.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "gamtool: open.gam: record 2: Overflow\n"
            "gamtool: empty.gam: reference impedance: Input past end of file\n"
            "gamtool: no.gam: No such file or directory\n");
  EXPECT_EQ(r.out, "");
  r = run_gamtool(dir.path(), {"export", "--format=json", "--exact", "--output=all.json",
                               "open.gam", "a \"b\", c.gam", "empty.gam"});
  EXPECT_EQ(r.exit_code, 1);
  if (!have_python()) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_EQ(python("import csv, sys\n"
                   "rows = list(csv.reader(open(sys.argv[1], newline=\"\")))\n"
                   "print(len(rows), rows[0][:2], sorted(set(r[0] for r in rows[1:])))",
                   dir.path() / "all.csv"),
            "4 ['file', 'freq_mhz'] ['a \"b\", c.gam', 'open.gam']\n");
  EXPECT_EQ(python("import json, sys\n"
                   "d = json.load(open(sys.argv[1]))\n"
                   "print([(f[\"file\"], f[\"z0\"], len(f[\"records\"]), f[\"stopped\"]) for f in "
                   "d])\n"
                   "print(d[1][\"records\"][0][\"r_exact_ohm\"], d[0][\"records\"][0][\"vswr\"])",
                   dir.path() / "all.json"),
            "[('open.gam', 50, 1, {'error': 'Overflow', 'record': 2}), ('a \"b\", c.gam', 50, 2, "
            "None), ('empty.gam', None, 0, {'error': 'Input past end of file', 'record': 0})]\n"
            "150 3\n");
}

TEST(ExportCommand, UsageAndOutputs) {
  StartFolder dir;
  dir.write("a.gam", kelvor::test::kSmallInput);
  ToolResult r = run_gamtool(dir.path(), {"export", "-f", "xml", "a.gam"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "gamtool: -f wants csv or json, not 'xml'\nTry 'gamtool export --help'.\n");
  EXPECT_EQ(run_gamtool(dir.path(), {"export"}).exit_code, 2);
  // The output never replaces an input.
  r = run_gamtool(dir.path(), {"export", "-o", "a.gam", "a.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gamtool: a.gam: the output a.gam would replace its input\n");
  EXPECT_EQ(dir.read("a.gam"), kelvor::test::kSmallInput);
  // To a file.
  r = run_gamtool(dir.path(), {"export", "-o", "a.csv", "a.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("a.csv").substr(0, 9), "freq_mhz,");
}

}  // namespace
}  // namespace gamtool::test
