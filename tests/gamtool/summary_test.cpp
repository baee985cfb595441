// gamtool summary: the resonance and the band edges of sweeps whose answers
// are known in closed form (series and parallel RLC circuits), in any order
// of their records; the cases of the sweep's ends, of X at 0 and of equal
// frequencies; the records not converted; the command's text and JSON.
#include "gamtool/summary_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "gamtool/shortest_text.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

constexpr double kPi = std::numbers::pi;

// A .GAM file of the circuit's reflection coefficient against z0 = 50 at
// the frequencies (MHz), each taken as the single kelvor reads; records in
// the order given.
template <class Impedance>
std::string sweep_of(const std::vector<double>& frequencies, Impedance z) {
  std::string text = "50\r\n";
  for (const double f : frequencies) {
    const float fs = static_cast<float>(f);
    const std::complex<double> zz = z(2 * kPi * fs * 1e6);
    const std::complex<double> g = (zz - 50.0) / (zz + 50.0);
    text += shortest_single_text(fs) + "," + shortest_single_text(static_cast<float>(std::abs(g))) +
            "," + shortest_single_text(static_cast<float>(std::arg(g) * 180 / kPi)) + "\r\n";
  }
  return text;
}

std::vector<double> steps(double from, double to, double step) {
  std::vector<double> f;
  for (int i = 0; from + i * step <= to + step / 2; ++i) f.push_back(from + i * step);
  return f;
}

FileSummary summary_of(const std::string& bytes, double vswr = 2) {
  FileSummary s(vswr);
  std::string reason;
  EXPECT_TRUE(summarise_bytes(bytes, s, reason)) << reason;
  return s;
}

// R = 50, L = 1 uH, C = 100 pF in series: resonance at 1/(2 pi sqrt(LC)) with
// R = 50 (matched, |G| = 0); VSWR = 2 where |X| = 50 / sqrt(2) * ... from
// |jX| / |100 + jX| = 1/3, X^2 = 1250, whose frequencies are the roots of
// L w^2 -+ sqrt(1250) w - 1/C = 0.  The parallel circuit of the same parts
// resonates at the same frequency with X falling.
TEST(Summary, SeriesAndParallelRlcInClosedForm) {
  use_arithmetic_of_the_run();
  const double r = 50, l = 1e-6, c = 100e-12;
  const double f0 = 1 / (2 * kPi * std::sqrt(l * c)) / 1e6;
  const double x = std::sqrt(1250.0);
  const double low = (-x + std::sqrt(x * x + 4 * l / c)) / (2 * l) / (2 * kPi) / 1e6;
  const double high = (x + std::sqrt(x * x + 4 * l / c)) / (2 * l) / (2 * kPi) / 1e6;
  const auto series = [&](double w) { return std::complex<double>(r, w * l - 1 / (w * c)); };
  const auto parallel = [&](double w) {
    return 1.0 / std::complex<double>(1 / r, w * c - 1 / (w * l));
  };
  std::vector<double> f = steps(10, 25, 0.002);
  const FileSummary s = summary_of(sweep_of(f, series));
  ASSERT_EQ(s.sweep.points(), f.size());
  ASSERT_EQ(s.sweep.resonances().size(), 1u);
  const Resonance& at = s.sweep.resonances()[0];
  EXPECT_NEAR(at.frequency, f0, 1e-5);
  EXPECT_NEAR(at.r, 50, 1e-4);
  EXPECT_TRUE(at.rising);
  ASSERT_EQ(s.sweep.bands().size(), 1u);
  const VswrBand& band = s.sweep.bands()[0];
  EXPECT_NEAR(band.low, low, 1e-5);
  EXPECT_NEAR(band.high, high, 1e-5);
  EXPECT_NEAR(band.width(), high - low, 2e-5);
  EXPECT_FALSE(band.open_below || band.open_above);
  EXPECT_NEAR(s.sweep.minimum().frequency, f0, 0.001);
  EXPECT_LT(std::fabs(s.sweep.minimum().magnitude), 1e-3);
  EXPECT_EQ(s.error, 0);

  // The same sweep falling, and shuffled: the same answers to the bit.
  for (int order = 0; order < 2; ++order) {
    std::vector<double> g = f;
    if (order == 0) std::reverse(g.begin(), g.end());
    if (order == 1) std::shuffle(g.begin(), g.end(), std::mt19937(3));
    const FileSummary t = summary_of(sweep_of(g, series));
    ASSERT_EQ(t.sweep.resonances().size(), 1u);
    EXPECT_EQ(t.sweep.resonances()[0].frequency, at.frequency);
    EXPECT_EQ(t.sweep.resonances()[0].rising, true);
    ASSERT_EQ(t.sweep.bands().size(), 1u);
    EXPECT_EQ(t.sweep.bands()[0].low, band.low);
    EXPECT_EQ(t.sweep.bands()[0].high, band.high);
    EXPECT_EQ(t.sweep.minimum().frequency, s.sweep.minimum().frequency);
  }

  // Its band is wider: a sweep of its own.
  const FileSummary p = summary_of(sweep_of(steps(5, 40, 0.002), parallel));
  ASSERT_EQ(p.sweep.resonances().size(), 1u);
  EXPECT_NEAR(p.sweep.resonances()[0].frequency, f0, 1e-5);
  EXPECT_NEAR(p.sweep.resonances()[0].r, 50, 1e-4);
  EXPECT_FALSE(p.sweep.resonances()[0].rising);
  // Its VSWR = 2 edges: |B| = 1/50 * sqrt(2) ... the same X^2 = 1250 of the
  // admittance's dual: w C - 1/(w L) = -+ sqrt(1250) / 2500.
  const double b = x / 2500;
  const double p_low = (-b + std::sqrt(b * b + 4 * c / l)) / (2 * c) / (2 * kPi) / 1e6;
  const double p_high = (b + std::sqrt(b * b + 4 * c / l)) / (2 * c) / (2 * kPi) / 1e6;
  ASSERT_EQ(p.sweep.bands().size(), 1u);
  EXPECT_NEAR(p.sweep.bands()[0].low, p_low, 1e-5);
  EXPECT_NEAR(p.sweep.bands()[0].high, p_high, 1e-5);
}

// The pure summary: bands that reach the sweep's ends, X exactly 0 at a
// record, X touching 0, equal frequencies, the VSWR limit of 1.
TEST(Summary, EndsZerosAndEqualFrequencies) {
  const auto run = [](std::vector<SummaryPoint> points, double limit = 2) {
    SweepSummary s(limit);
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i].record = i + 1;
      s.add(points[i]);
    }
    s.finish();
    return s;
  };
  // Every record inside: one band open on both sides; |G| = 1/3 is VSWR 2.
  SweepSummary s = run({{1, 0.1f, 50, 1}, {2, 0.2f, 50, 2}, {3, 0.1f, 50, 3}});
  ASSERT_EQ(s.bands().size(), 1u);
  EXPECT_EQ(s.bands()[0].low, 1);
  EXPECT_EQ(s.bands()[0].high, 3);
  EXPECT_TRUE(s.bands()[0].open_below && s.bands()[0].open_above);
  EXPECT_TRUE(s.resonances().empty());
  // Out, in, out: the edges where |G| crosses 1/3, linearly.
  s = run({{10, 0.5f, 50, 1}, {20, 0.25f, 50, 1}, {30, 1.0f / 3, 50, 1}, {40, 0.6f, 50, 1}});
  ASSERT_EQ(s.bands().size(), 1u);
  EXPECT_DOUBLE_EQ(s.bands()[0].low, 10 + 10 * (0.5 - 1.0 / 3) / 0.25);
  EXPECT_NEAR(s.bands()[0].high, 30, 1e-5);
  // X = 0 at a record between signs: the resonance there with its R; a touch
  // of 0 without a change of sign is none; X = 0 at the start is none either.
  s = run({{1, 0.5f, 0, 0},
           {2, 0.5f, 10, -5},
           {3, 0.5f, 20, 0},
           {4, 0.5f, 30, 0},
           {5, 0.5f, 40, 5},
           {6, 0.5f, 50, 0},
           {7, 0.5f, 60, 7},
           {8, 0.5f, 70, -1}});
  ASSERT_EQ(s.resonances().size(), 2u);
  EXPECT_EQ(s.resonances()[0].frequency, 3);
  EXPECT_EQ(s.resonances()[0].r, 20);
  EXPECT_TRUE(s.resonances()[0].rising);
  EXPECT_DOUBLE_EQ(s.resonances()[1].frequency, 7 + 7.0 / 8);
  EXPECT_DOUBLE_EQ(s.resonances()[1].r, 60 + 10 * 7.0 / 8);
  EXPECT_FALSE(s.resonances()[1].rising);
  EXPECT_TRUE(s.bands().empty());
  // Equal neighbouring frequencies: edges and resonances at that frequency.
  s = run({{5, 0.5f, 10, -1}, {5, 0.1f, 10, 1}, {6, 0.1f, 10, 1}});
  ASSERT_EQ(s.resonances().size(), 1u);
  EXPECT_EQ(s.resonances()[0].frequency, 5);
  ASSERT_EQ(s.bands().size(), 1u);
  EXPECT_EQ(s.bands()[0].low, 5);
  // The least |G| of the lowest frequency among equals.
  s = run({{3, 0.2f, 1, 1}, {4, 0.1f, 1, 1}, {5, -0.1f, 1, 1}});
  EXPECT_EQ(s.minimum().record, 2u);
  // A limit of 1: only a perfect match is inside.
  s = run({{1, 0.1f, 50, 1}, {2, 0, 50, 1}, {3, 0.1f, 50, 1}}, 1);
  ASSERT_EQ(s.bands().size(), 1u);
  EXPECT_EQ(s.bands()[0].low, 2);
  EXPECT_EQ(s.bands()[0].high, 2);
}

TEST(Summary, RecordsNotConverted) {
  use_arithmetic_of_the_run();
  struct Case {
    std::string bytes;
    int error;
    std::size_t record, not_converted, points;
    const char* said;
  };
  const Case cases[] = {
      {"50\r\n14,0.5,0\r\n15,1,0\r\n16,.5,0\r\n17,.5,0\r\n", kelvor::kOverflow, 2, 3, 1,
       "not converted: record 2 (Overflow) and the 2 records after it"},
      {"50\r\n14,0.5,0\r\n15,0.5\r\n", kelvor::kInputPastEnd, 2, 1, 1,
       "not converted: record 2 (Input past end of file)"},
      {"1E39\r\n14,0.5,0\r\n", kelvor::kOverflow, 0, 0, 0,
       "not converted: every record, the reference impedance gives Overflow"},
      {"50\r\n14,0.5,0\r\n", 0, 0, 0, 1, "every record converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    const FileSummary s = summary_of(c.bytes);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.stop_record, c.record);
    EXPECT_EQ(s.not_converted, c.not_converted);
    EXPECT_EQ(s.sweep.points(), c.points);
    const std::string text = summary_text("f", s);
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
  }
}

// The text and the JSON of a small sweep, and the same from standard input
// out of order (kept as it is read, then sorted).
TEST(SummaryCommand, TextJsonAndStandardInput) {
  StartFolder dir;
  const std::string sweep =
      "50\r\n10,.5,90\r\n11,.2,10\r\n12,.25,-20\r\n13,.5,-90\r\n14,1,0\r\n15,.5,0\r\n";
  dir.write("s.gam", sweep);
  // By hand: the band's edges where |G| crosses 1/3, 10 + (.5 - 1/3) / .3 and
  // 12 + (.25 - 1/3) / -.25; X from 5.375 to -14.43 between 11 and 12 MHz.
  const std::string text =
      "s.gam: 4 records, 10 to 13 MHz, Z0 = 50 ohm\n"
      "  minimum |G| = .2 at 11 MHz (record 2): VSWR 1.5\n"
      "  there return loss 13.9794 dB, R = 74.29456 ohm, X = 5.375466 ohm\n"
      "  VSWR <= 2 from 10.55556 MHz to 12.33333 MHz: 1.777778 MHz wide\n"
      "  resonance at 11.27145 MHz: R = 75.5972 ohm, X falling through 0\n"
      "  not converted: record 5 (Overflow) and the record after it\n";
  ToolResult r = run_gamtool(dir.path(), {"summary", "s.gam"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, text);
  r = run_gamtool(dir.path(), {"summary", "--vswr=1.2", "-f", "json", "s.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\"vswr_limit\": 1.2, \"records\": 4, \"lowest_mhz\": 10, "
                       "\"highest_mhz\": 13,"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"bands\": [], \"bands_not_listed\": 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"not_converted\": {\"error\": \"Overflow\", \"record\": 5, \"records\": "
                       "2}}\n]\n"),
            std::string::npos)
      << r.out;

  // Standard input, records out of order.
  dir.write("t.gam", "50\r\n13,.5,-90\r\n11,.2,10\r\n10,.5,90\r\n12,.25,-20\r\n");
  const std::string command = "cd '" + dir.path().string() +
                              "' && " GAMTOOL_BINARY " summary - < t.gam && " GAMTOOL_BINARY
                              " summary t.gam";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  for (char buffer[4096]; const std::size_t n = std::fread(buffer, 1, sizeof buffer, p);)
    out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0);
  const std::size_t second = out.find("t.gam:");
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, second), "-" + out.substr(second + 5)) << out;
  EXPECT_NE(out.find("VSWR <= 2 from 10.55556 MHz to 12.33333 MHz"), std::string::npos) << out;

  EXPECT_EQ(run_gamtool(dir.path(), {"summary", "--vswr", "0.5", "s.gam"}).exit_code, 2);
  EXPECT_EQ(run_gamtool(dir.path(), {"summary", "--vswr", "two", "s.gam"}).exit_code, 2);
  EXPECT_EQ(run_gamtool(dir.path(), {"summary", "-f", "xml", "s.gam"}).exit_code, 2);
  r = run_gamtool(dir.path(), {"summary", "s.gam", "no.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gamtool: no.gam: No such file or directory\n");
}

}  // namespace
}  // namespace gamtool::test
