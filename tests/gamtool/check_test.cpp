// The findings of gamtool check: each class of trouble with its line, byte
// offset, severity and what kelvor reads; the lines of a finding wherever the
// file's fields lie; the bound of a lossless point's rounding noise; the
// command's report and exit status.
#include "gamtool/check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/reflection.h"
#include "e2e/run_kelvor.h"
#include "gamtool/lossless_noise.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

constexpr Severity kFault = Severity::kFault;
constexpr Severity kNote = Severity::kNote;

struct Expected {
  std::size_t line, offset;
  Severity severity;
  std::string what;  // a part of the message
};

// The bytes are a std::string, not a C string, so that a case can hold zero bytes; such a case has
// to give its length, as the one with 15 bytes does.
struct Case {
  const char* name;
  std::string bytes;
  std::vector<Expected> findings;  // all of them, in order
};

// Puts the findings one to a line for failure messages. Only notes are marked, so an entry without
// a mark is a fault.
std::string all_of(const std::vector<Finding>& found) {
  std::string all;
  for (const Finding& f : found) {
    all += std::to_string(f.line) + ":" + std::to_string(f.offset) +
           (f.severity == kNote ? " note " : " ") + f.what + "\n";
  }
  return all;
}

TEST(Check, EachClassOfTrouble) {
  use_arithmetic_of_the_run();
  // As many zeros as kelvor reads of one field. With "1.5" put after them the field is 258 bytes
  // long and the 1.5 lies past the cut, so it reads as 0.
  const std::string zeros(255, '0');
  const Case cases[] = {
      {"clean", "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n", {}},
      {"clean with an end-of-file byte last", "50\r\n14,0.5,0\r\n\x1A", {}},
      {"LF only",
       "50\n1.000,0.5,0\n",
       {{1, 2, kFault, "line end is LF only: \"50\u23CE1.000\" reads as 501 (reference impedance)"},
        {2, 14, kFault, "\"0\u23CE\" reads as 0 (record 1 magnitude)"},
        {3, 15, kFault,
         "record 1 has 2 of its 3 fields: the table ends with \"Input past end of file\""}}},
      {"no number, empty, trailing text, a tab",
       "50\r\nx,,12abc\r\n1\t2,0,0\r\n",
       {{2, 4, kFault, "record 1 frequency \"x\" is no number: kelvor reads 0"},
        {2, 6, kFault, "record 1 magnitude is an empty field: kelvor reads 0"},
        {2, 7, kFault, "record 1 angle \"12abc\" has trailing text: kelvor reads 12"},
        {3, 14, kFault, "\"1\u21E52\": a tab does not separate fields: kelvor reads 12"}}},
      {"zero bytes passed over",
       std::string("50\r\n1\0"
                   "4,0.5,0\r\n",
                   15),
       {{2, 4, kFault,
         "record 1 frequency \"14\" holds 1 zero byte, which kelvor passes over: it "
         "reads 14"}}},
      {"fields kelvor cannot read",
       "50\r\n14,0.5,1E39\r\n",
       {{2, 11, kFault, "record 1 angle \"1E39\": Overflow: the run stops here"}}},
      {"type mismatch, and the fields after it never reached",
       "50\r\n12.0%,0.5,1E39\r\n",
       {{2, 4, kFault, "record 1 frequency \"12.0%\": Type mismatch: the run stops here"},
        {2, 14, kFault,
         "record 1 angle \"1E39\": Overflow, not reached: the run has ended before"}}},
      {"a field longer than kelvor reads",
       "50\r\n" + zeros + "1.5,0.5,0\r\n",
       {{2, 4, kFault,
         "record 1 frequency \"0000000000000000\"\u2026 is 258 bytes long: kelvor reads only its "
         "first 255, as 0"}}},
      {"a field of 255 bytes is read whole", "50\r\n" + zeros + ",0.5,0\r\n", {}},
      {"the window counts from the first byte kept",
       "50\r\n14,0.5,0\r\n\n" + zeros + ",0.5,0\r\n",
       {}},
      {"fields over after an empty line",
       "50\r\n14,0.5,0\r\n\r\n",
       {{3, 14, kFault, "record 2 frequency is an empty field"},
        {4, 16, kFault, "record 2 has 1 of its 3 fields (an empty line after the last record)"}}},
      {"empty file",
       "",
       {{1, 0, kFault, "no reference impedance: the table ends with \"Input past end of file\""}}},
      {"a reference impedance that is not positive",
       "0\r\n14,0.5,0\r\n-50\r\n",
       {{1, 0, kFault, "reference impedance 0 is zero: every R and X of the table is 0"},
        {4, 18, kFault, "record 2 has 1 of its 3 fields: the table ends"}}},
      {"records that end the run, and those after it",
       "50\r\n14,1,0\r\n15,1,1E-21\r\nx,0.5,0\r\n",
       {{2, 4, kFault, "record 1 (14 MHz): Overflow (|\u0393| = 1 at angle 0) ends the run"},
        {3, 12, kFault,
         "record 2 (15 MHz): Division by zero (|\u0393| = 1 at angle 0), not reached"},
        {4, 24, kFault, "record 3 frequency \"x\" is no number"}}},
      {"R below zero: beyond rounding a fault, the rounding noise of a lossless point a note",
       "50\r\n14,1.5,10\r\n15,1,360\r\n16,1,0.01\r\n17,1,61.606716\r\n",
       {{2, 4, kFault, "record 1 (14 MHz) gives R = -211.451 (|\u0393| = 1.5 > 1)"},
        {3, 15, kNote,
         "record 2 (15 MHz) gives R = -50, the rounding noise of a lossless point (|\u0393| = 1: "
         "single precision gives R down to -1.09222E+07 here)"},
        {4, 25, kNote, "record 3 (16 MHz) gives R = -50, the rounding noise"},
        {5, 36, kNote, "record 4 (17 MHz) gives R = -3.204745E-06, the rounding noise"}}},
      {"frequencies that become one single, neighbours",
       "50\r\n100.000001,0.5,0\r\n100.000002,0.5,0\r\n",
       {{3, 22, kFault,
         "record 2 (100 MHz): frequency \"100.000002\" is the same single as record 1's "
         "(duplicate rows)"}}},
      {"an end-of-file byte before the data ends",
       "50\r\n14,0.5,0\r\n\x1A"
       "15,0.5,0\r\n",
       {{3, 14, kFault, "byte 1A ends the data: the 10 bytes after it are never read"}}},
      {"an end-of-file byte before line ends only",
       "50\r\n14,0.5,0\r\n\x1A\r\n\x1A",
       {{3, 14, kNote,
         "byte 1A ends the data: the 3 bytes after it, blanks and line ends only, are never "
         "read"}}},
      {"an end-of-file byte inside a record",
       "50\r\n14,0.5\x1A,0\r\n",
       {{2, 10, kFault, "record 1 has 2 of its 3 fields"},
        {2, 10, kFault, "byte 1A ends the data: the 4 bytes after it are never read"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> found = check_gam(c.bytes);
    // The loop below indexes both lists with one i, so a differing count has to stop the test
    // here. It also makes each case's list complete: an extra finding fails as a missing one does.
    ASSERT_EQ(found.size(), c.findings.size()) << all_of(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].line, c.findings[i].line) << found[i].what;
      EXPECT_EQ(found[i].offset, c.findings[i].offset) << found[i].what;
      EXPECT_EQ(found[i].severity, c.findings[i].severity) << found[i].what;
      // Only a part of the message has to match, so a case can leave out wording that it is not
      // about.
      EXPECT_NE(found[i].what.find(c.findings[i].what), std::string::npos) << found[i].what;
    }
  }
}

// The line of every finding is that of its offset, and the findings come in
// the order of their offsets, wherever the fields lie: across blocks, after
// fields far longer than the watch's window, with line feeds inside them.
TEST(Check, LinesAndOrderWhereverTheFieldsLie) {
  use_arithmetic_of_the_run();
  // The fixed seed gives the same files on every run with the same build, so that a failure can be
  // repeated.
  std::mt19937 random(20270103);
  // Parts of numbers, separators and line ends, among them a lone CR and a reversed pair. Strung
  // together at random they make broken fields, joined records and numbers too large to read.
  const char* const pieces[] = {"0",    "1",  "5",  ".", "-",  "E",    " ",    ",",
                                "\r\n", "\n", "\t", "x", "\r", "\n\r", "1E39", "%"};
  for (int file = 0; file < 60; ++file) {
    std::string bytes = "50\r\n";
    const int records = std::uniform_int_distribution<int>(0, 30)(random);
    for (int r = 0; r < records; ++r) {
      // Shapes 0, 1 and 2 each come about once in eight records; the other five values give an
      // ordinary record.
      const int shape = static_cast<int>(random() % 8);
      if (shape == 0) {
        // A field longer than the window, with line feeds in it or not.
        const std::size_t n = std::uniform_int_distribution<std::size_t>(200, 40000)(random);
        // With feeds, every seventh byte from index 3 on (3, 10, 17 and so on) is a line feed.
        // These do not end the field, so the line number has to move on within it.
        const bool feeds = random() % 2 == 0;
        for (std::size_t i = 0; i < n; ++i) bytes += feeds && i % 7 == 3 ? '\n' : '1';
        bytes += ",0.5,0\r\n";
      } else if (shape == 1) {
        for (int k = std::uniform_int_distribution<int>(1, 12)(random); k > 0; --k)
          bytes += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      } else if (shape == 2) {
        // Up to 30000 blanks push the record far from the last line end. Its magnitude of 1.5
        // gives a negative R as long as the fields still line up: 50 * (1 - 2.25) / (1 + 2.25 - 3)
        // = -250. So there is a finding to place after the blanks.
        bytes += std::string(std::uniform_int_distribution<std::size_t>(1, 30000)(random), ' ');
        bytes += "14,1.5,0\r\n";
      } else {
        // The frequency is the record's number, so ordinary records do not repeat one another.
        // About one in five has magnitude 1, and about one in four ends in LF only, which joins
        // its angle to the next record's frequency.
        bytes += std::to_string(r) + "," + (random() % 5 == 0 ? "1" : "0.5") + "," +
                 std::to_string(random() % 400) + (random() % 4 == 0 ? "\n" : "\r\n");
      }
    }
    const std::vector<Finding> found = check_gam(bytes);
    SCOPED_TRACE(all_of(found));
    std::size_t last = 0;
    for (const Finding& f : found) {
      // An offset equal to the size is allowed, for findings at the end of the data. A larger one
      // would carry the iterator below past the end, hence ASSERT.
      ASSERT_LE(f.offset, bytes.size());
      // Equal offsets are in order too: an end-of-file byte inside a record gives two findings at
      // the same byte.
      EXPECT_GE(f.offset, last);
      last = f.offset;
      // Counts the line feeds before the offset, not one at the offset itself, so a line feed
      // belongs to the line it ends.
      const auto feeds = std::count(bytes.begin(), bytes.begin() + f.offset, '\n');
      EXPECT_EQ(f.line, static_cast<std::size_t>(feeds) + 1) << f.what;
    }
  }
}

// A negative R at |G| within kLosslessUlps of 1 never exceeds the bound, for
// any angle, near the open circuit too, in either arithmetic kind.
TEST(Check, LosslessNoiseStaysWithinItsBound) {
  use_arithmetic_of_the_run();
  std::mt19937 random(61);
  std::size_t negative = 0;
  double closest = 0;  // the largest share of the bound that R reached
  for (int i = 0; i < 200000; ++i) {
    // The cast comes before the subtraction, because the generator's values are unsigned and would
    // wrap below zero. Were kLosslessUlps 2, the remainder 0 to 4 would become -2 to 2.
    const int ulps = static_cast<int>(random() % (2 * kLosslessUlps + 1)) - kLosslessUlps;
    float m = 1;
    // Goes one representable float at a time, since the floats just below 1 lie half as far apart
    // as those just above it and one fixed step would not suit both sides.
    for (int k = 0; k < std::abs(ulps); ++k) m = std::nextafter(m, ulps < 0 ? 0.0f : 2.0f);
    // Every fourth angle is within 0.2 degrees of 0, where 1 - G is close to zero and the division
    // by it magnifies rounding most.
    const float degrees = i % 4 == 0 ? std::uniform_real_distribution<float>(-0.2f, 0.2f)(random)
                                     : std::uniform_real_distribution<float>(-720, 720)(random);
    // The cycle of three impedances against the cycle of four for the angles brings every pairing
    // within twelve turns.
    const float z0 = i % 3 == 0 ? 50.0f : i % 3 == 1 ? 75.0f : 1e-3f;
    float angle = degrees;
    kelvor::Impedance z{};
    try {
      // While this scope lasts an error is thrown as SpeculativeFault, not as a fatal one, so a
      // point that cannot be converted is skipped and the sweep goes on.
      kelvor::SpeculativeWork quietly;
      z = kelvor::convert_reflection(z0, m, angle);
    } catch (const kelvor::SpeculativeFault&) {
      kelvor::reset_floating_point();
      continue;
    }
    // Written as a negation so that a NaN is skipped as well as zero and positive values.
    if (!(z.r < 0)) continue;
    ++negative;
    const double bound = lossless_noise_bound(z0, m, angle);
    ASSERT_LE(-static_cast<double>(z.r), bound)
        << "z0 " << z0 << " m " << m << " degrees " << degrees << " R " << z.r;
    // Keeps how near R came to the bound, for the check after the loop that the bound is not far
    // too wide.
    closest = std::max(closest, -z.r / bound);
  }
  // Without enough negative values the assertion in the loop would hardly have been tried, and the
  // test would pass without showing anything.
  EXPECT_GT(negative, 1000u);
  // Not a bound so wide that it would hide a fault.
  EXPECT_GT(closest, 0.5);
  // No point away from |G| = 1 has one.
  EXPECT_EQ(lossless_noise_bound(50, 0.999f, 1), 0);
  EXPECT_EQ(lossless_noise_bound(50, 1.001f, 1), 0);
  // A negative impedance gets no allowance either, even at exactly |G| = 1.
  EXPECT_EQ(lossless_noise_bound(-50, 1, 1), 0);
}

TEST(CheckCommand, PrintsFindingsWithFileLineAndOffset) {
  StartFolder dir;
  dir.write("clean.gam", "50\r\n14,0.5,0\r\n");
  dir.write("lf.gam", "50\n1.000,0.5,0\n");
  ToolResult r = run_gamtool(dir.path(), {"check", "clean.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  // One run over a clean file, a faulty one and a missing one: the findings go to standard output,
  // the missing file to standard error, and the status is 1.
  r = run_gamtool(dir.path(), {"check", "clean.gam", "lf.gam", "nosuch.gam"});
  EXPECT_EQ(r.exit_code, 1);
  // Only the first line is compared, as this file has more than one finding.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "lf.gam:1: byte 2: line end is LF only: \"50\u23CE1.000\" reads as 501 (reference "
            "impedance)");
  EXPECT_EQ(r.err, "gamtool: nosuch.gam: No such file or directory\n");
}

// Notes leave the exit status 0 and show with -v; a fault is 1.
TEST(CheckCommand, NotesShowWithVerboseAndPassFaultsFail) {
  StartFolder dir;
  // Holds two notes and no fault: the lossless point at byte 4, and the end-of-file byte at 4 + 16
  // + 10 = 30 with only a line end after it.
  dir.write("noise.gam", "50\r\n17,1,61.606716\r\n18,0.5,0\r\n\x1A\r\n");
  // At magnitude 1 and angle 0 the divisor 1 - G is zero, so record 2, which starts at byte 14,
  // ends the run.
  dir.write("open.gam", "50\r\n14,0.5,0\r\n15,1,0\r\n");
  const std::string long_field = "50\r\n" + std::string(255, '0') + "1.5,0.5,0\r\n";
  dir.write("long.gam", long_field);
  ToolResult r = run_gamtool(dir.path(), {"check", "noise.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  r = run_gamtool(dir.path(), {"check", "-v", "noise.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "noise.gam:2: byte 4: note: record 1 (17 MHz) gives R = -3.204745E-06, the rounding "
            "noise of a lossless point (|\u0393| = 1: single precision gives R down to "
            "-6.818722E-05 here)\n"
            "noise.gam:4: byte 30: note: byte 1A ends the data: the 2 bytes after it, blanks and "
            "line ends only, are never read\n");
  r = run_gamtool(dir.path(), {"check", "--verbose", "noise.gam", "open.gam", "long.gam"});
  EXPECT_EQ(r.exit_code, 1);
  // Searched for, not compared whole, because the report also holds the lines of the other files.
  EXPECT_NE(r.out.find("open.gam:3: byte 14: record 2 (15 MHz): Overflow (|\u0393| = 1 at angle "
                       "0) ends the run; the records after it are lost\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("long.gam:2: byte 4: record 1 frequency \"0000000000000000\"\u2026 is 258 "
                       "bytes long: kelvor reads only its first 255, as 0\n"),
            std::string::npos)
      << r.out;
}

// scikit-rf's lossless delay-short standards, made .GAM files, are clean:
// their negative R are all the rounding noise of |G| = 1.
TEST(CheckCommand, LosslessStandardsPass) {
  const std::filesystem::path data = "/usr/lib/python3/dist-packages/skrf/data";
  // The data comes from an installed Python package, so the test is skipped where that is absent.
  if (!std::filesystem::exists(data / "delay_short.s1p")) GTEST_SKIP() << "no scikit-rf";
  StartFolder dir;
  for (const char* name : {"delay_short.s1p", "wr2p2,delayshort.s1p"}) {
    SCOPED_TRACE(name);
    ToolResult r = run_gamtool(dir.path(), {"from-s1p", "-o", "S.GAM", (data / name).string()});
    // Both standards are written to the same S.GAM. Going on after a failed conversion could check
    // the file left by the one before.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = run_gamtool(dir.path(), {"check", "S.GAM"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    r = run_gamtool(dir.path(), {"check", "-v", "S.GAM"});
    EXPECT_EQ(r.exit_code, 0);
    // Shows that the silent run above held notes back, and did not pass merely because there was
    // nothing to find.
    EXPECT_NE(r.out.find("note: "), std::string::npos);
  }
}

}  // namespace
}  // namespace gamtool::test
