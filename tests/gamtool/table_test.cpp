// gamtool's tables against kelvor's own, driven through its two questions:
// the same bytes, the same place where the run stops, the same error.
#include "gamtool/table.h"

#include <gtest/gtest.h>

#include <random>

#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "gamtool/check.h"
#include "gamtool/gam_records.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

// Compares gamtool's library with runs of kelvor itself, so the tables of inputs need no expected
// results. The fixture sets the arithmetic before each test because the library works inside this
// process while kelvor runs as a program of its own, and both must round alike. The tests of the
// command need no fixture: they look only at what the gamtool binary writes.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { use_arithmetic_of_the_run(); }
};

// Compares the library's table and its predicted stop with kelvor's run.
void expect_same_as_kelvor(const std::string& input) {
  SCOPED_TRACE("input:\n" + shown(input));
  const KelvorTable k = kelvor_table(input);
  const Table t = make_table(input);
  EXPECT_EQ(shown(t.bytes), shown(k.table));
  EXPECT_EQ(k.exit_code, t.error == 0 ? 0 : 255);
  if (t.error != 0) {
    EXPECT_NE(k.out.find(kelvor::test::report(std::string(error_name(t.error)))), std::string::npos)
        << k.out;
  }
  std::size_t lines = 0;
  for (std::size_t p = 0; (p = t.bytes.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  // The reader of one record at a time stops there too, and its records in the table are the
  // table's lines.
  GamReader reader;
  reader.open_bytes(input);
  FieldRead z0;
  std::size_t in_table = 0;
  if (reader.reference(z0)) {
    GamRecord record;
    while (reader.next(record)) in_table += record.in_table;
  }
  EXPECT_EQ(reader.stop().error, t.error);
  EXPECT_EQ(reader.stop().record, t.record);
  EXPECT_EQ(reader.stop().lines + 2, lines);
  EXPECT_EQ(in_table, reader.stop().lines);
  // check names the error that stops the run.
  if (t.error != 0) {
    bool named = false;
    for (const Finding& f : check_gam(input))
      named = named || f.what.find(error_name(t.error)) != std::string::npos;
    EXPECT_TRUE(named) << "check does not foresee " << error_name(t.error);
  }
}

TEST_F(TableTest, FieldLayoutsAndEndsOfTheData) {
  // Built by count so that digits can follow: in a literal, "\x1A14" would be read as one long
  // escape, and a string made from a literal would end at its zero byte.
  const std::string sub(1, '\x1A');
  const std::string nul(1, '\0');
  // Fields are taken one after another without regard to lines, so "50 , 14.2 ,0.5,  30" is a
  // reference and a whole record. In "50,,14.2,0.5" the empty field counts as the frequency, and
  // 14.2 becomes the magnitude.
  const std::string cases[] = {
      "50\r\n14.2 0.5 30\r\n14.3,0.6,-45\r\n",
      "50\r\n14.2 0.5 30",
      "50\r\n14.2 0.5 30\r\n" + sub,
      "50\r\n14.2 0.5 30\r\n" + sub + "14.3 0.6 -45\r\n",
      "5" + nul + "0\r\n1" + nul + "4.2 0.5 30\r\n",
      "50\n\r14.2 0.5 30\n\r",
      "50\r\n14.2 0.5 30\r\n\r\n",
      "50\r\n14.2 0.5 30\r\n\r\n\r\n\r\n",
      "50\r\n14.2 0.5 30   ",
      "50\r\n14.2 0.5 30\r\n   ",
      "",
      "50 , 14.2 ,0.5,  30  \r\n",
      "50,,14.2,0.5\r\n",
      "50\r\r\n14.2 0.5 30\r\n",
      "50\n14.2 0.5 30\n14.3 0.6 -45\n",
      "50\r\n14.2\t0.5\t30\r\n",
      "\"50\"\r\n",
      "50\r\n14.2 abc 30\r\n",
      "50\r\n",
      "50\r\n14,0.5\r\n",
  };
  for (const std::string& input : cases) expect_same_as_kelvor(input);
}

TEST_F(TableTest, RunTimeErrorsStopWhereKelvorStops) {
  // The good record in front of most of the errors shows that rows before the stop are kept. For
  // 3E38 the fields themselves fit a single, but R does not: (1 - 0.81) / (1 + 0.81 - 1.8 cos 1°)
  // is about 18.5, and 18.5 times 3E38 is about 5.5E39.
  const std::string cases[] = {
      "50\r\n14,0.5,0\r\n15,1,0\r\n16,0.5,0\r\n",    // open circuit: Overflow
      "50\r\n14,0.5,0\r\n15,1,1E-21\r\n",            // Division by zero
      "50\r\n14,0.5,123041701888\r\n",               // Illegal function call
      "50\r\n14,0.5,0\r\n1E39,0.5,0\r\n",            // a field too large: Overflow
      "50\r\n14,0.5,0\r\n12.0%,0.5,0\r\n",           // Type mismatch
      "1E39\r\n14,0.5,0\r\n",                        // the reference impedance itself
      "3E38\r\n14,0.9,1\r\n",                        // a value too large at a store
      "50\r\n14,0.5,0\r\n15,0.5\r\n",                // fields over
      "50\r\n1,0.5,360\r\n2,1,360\r\n3,1.5,20\r\n",  // R < 0, no error
  };
  for (const std::string& input : cases) expect_same_as_kelvor(input);
}

TEST_F(TableTest, LongFieldsAndRecordsAcrossBlocks) {
  std::string input = "50\r\n";
  // The numbers change their width as i grows, so field and record ends fall at varying places
  // against the block ends. The magnitude stays below 1 (0.0 to 0.96), which keeps the run from
  // stopping before the long field.
  for (int i = 0; i < 300; ++i)
    input += std::to_string(i) + ".25 , 0." + std::to_string(i % 97) + ",  " +
             std::to_string(i * 7) + "\r\n";
  // 600 ones are also far above the range of a single, so both sides must agree on the value as
  // well as on where the field ends.
  input += std::string(600, '1') + ",0.5,0\r\n";  // a field longer than a block
  expect_same_as_kelvor(input);
}

// Random files of numbers, separators and the bytes that change their reading.
TEST_F(TableTest, RandomFiles) {
  std::mt19937 random(20240611);
  for (int file = 0; file < 150; ++file) expect_same_as_kelvor(random_gam_file(random, file));
}

// The command: files anywhere, any name, the report of a stopped run.
TEST(TableCommand, WritesBesideTheInputsAndReportsStoppedRuns) {
  StartFolder dir;
  dir.write("a long name with blanks.gam", kelvor::test::kSmallInput);
  dir.write("sub/open.GAM", "50\r\n14,0.5,0\r\n15,1,0\r\n");
  ToolResult r = run_gamtool(dir.path(), {"table", "a long name with blanks.gam", "sub/open.GAM"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gamtool: sub/open.GAM: record 2: Overflow\n");
  EXPECT_EQ(dir.read("a long name with blanks.txt"), kelvor::test::kSmallTable);
  // The stopped run still leaves its table, with the row before the error: 50 * 0.75 / 0.25 = 150
  // ohms.
  EXPECT_EQ(dir.read("sub/open.txt"), std::string(kTableHeading) + "14,150,0\r\n");

  r = run_gamtool(dir.path(), {"table", "-o", "-", "a long name with blanks.gam"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kelvor::test::kSmallTable);

  std::filesystem::create_directory(dir.path() / "tables");
  // One input that stops and one that is missing are both reported, and neither keeps the other
  // from being handled.
  r = run_gamtool(dir.path(), {"table", "-d", "tables", "sub/open.GAM", "nosuch.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "gamtool: sub/open.GAM: record 2: Overflow\ngamtool: nosuch.gam: No such file or "
            "directory\n");
  // Only the file's own name goes into the folder given with -d; the sub/ of the input is dropped.
  EXPECT_TRUE(dir.exists("tables/open.txt"));

  dir.write("empty.gam", "");
  r = run_gamtool(dir.path(), {"table", "empty.gam"});
  EXPECT_EQ(r.err, "gamtool: empty.gam: reference impedance: Input past end of file\n");
  // Even with no reference impedance the table is written, as the bare heading.
  EXPECT_EQ(dir.read("empty.txt"), kTableHeading);
}

TEST(TableCommand, CrlfFixReadsLineFeedsAsLineEnds) {
  StartFolder dir;
  dir.write("lf.gam", "50\n14,0.5,0\n14.1,0.5,90\n");
  // Read as kelvor reads it: 5014 ohms, then the record (0.5, 0<LF>14.1, 0.5).
  ToolResult r = run_gamtool(dir.path(), {"table", "lf.gam"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "gamtool: lf.gam: record 2: Input past end of file\n");
  // With a magnitude of 14.1, R is 5014 * (1 - 198.81) / (1 + 198.81 - 28.2 cos 0.5°), about
  // -5779.46. The 90 left over starts record 2, which then runs out of data.
  EXPECT_EQ(dir.read("lf.txt"), std::string(kTableHeading) + ".5,-5779.46,7.190022\r\n");
  r = run_gamtool(dir.path(), {"table", "--crlf-fix", "lf.gam"});
  EXPECT_EQ(r.exit_code, 0);
  // The notice goes to the error stream, yet the exit code stays 0.
  EXPECT_EQ(r.err, "gamtool: lf.gam: read 3 LF-only line ends as CR LF\n");
  EXPECT_EQ(dir.read("lf.txt"), kelvor::test::kSmallTable);
}

TEST(TableCommand, UsageErrors) {
  StartFolder dir;
  dir.write("a.gam", kelvor::test::kSmallInput);
  dir.write("b.gam", kelvor::test::kSmallInput);
  dir.write("t.txt", kelvor::test::kSmallInput);
  // Exit code 2 means a command line that cannot be carried out; trouble with the files gives 1.
  EXPECT_EQ(run_gamtool(dir.path(), {"table"}).exit_code, 2);
  EXPECT_EQ(run_gamtool(dir.path(), {"table", "-o", "x", "a.gam", "b.gam"}).exit_code, 2);
  EXPECT_EQ(run_gamtool(dir.path(), {"table", "-o", "x", "-d", ".", "a.gam"}).exit_code, 2);
  EXPECT_EQ(run_gamtool(dir.path(), {"table", "--frobnicate", "a.gam"}).exit_code, 2);
  EXPECT_EQ(run_gamtool(dir.path(), {"frobnicate"}).exit_code, 2);
  // The table would overwrite its own input.
  ToolResult r = run_gamtool(dir.path(), {"table", "t.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(dir.read("t.txt"), kelvor::test::kSmallInput);
  // Nor that of another input of the same run.
  dir.write("t.gam", kelvor::test::kSmallInput);
  // The table of t.gam would be t.txt by default, so the clash appears only when all inputs are
  // looked at together.
  r = run_gamtool(dir.path(), {"table", "t.gam", "t.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("gamtool: t.gam: the table t.txt would replace an input"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("t.txt"), kelvor::test::kSmallInput);
  for (const char* command : {"check", "table", "to-s1p", "from-s1p", "plot"}) {
    r = run_gamtool(dir.path(), {command, "--help"});
    EXPECT_EQ(r.exit_code, 0) << command;
    EXPECT_NE(r.out.find("usage: gamtool"), std::string::npos) << command;
  }
  // Only the name is compared, so a new version number does not break the test.
  EXPECT_EQ(run_gamtool(dir.path(), {"--version"}).out.substr(0, 8), "gamtool ");
}

}  // namespace
}  // namespace gamtool::test
