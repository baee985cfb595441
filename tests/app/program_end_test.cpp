// The ends of the program as a user sees them: fatal reports, the arithmetic
// faults of the computation, a full disk, and the NO87 message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "app/program_end.h"
#include "e2e/run_kelvor.h"
#include "e2e/small_disk.h"

namespace kelvor::test {
namespace {

// Checks the fatal report text directly, then runs the whole program in a scratch folder and
// compares console output, exit code and output file. A run reads IN.GAM and writes OUT, though
// the answers here are lower case and give no extension. The disk tests build input and expected
// table from one record count, so a prefix of the table is what a cut-off file must hold.
const std::string kAnswers = "in\r\nout\r\n";

// Rows are 8 bytes each, which the block arithmetic of the disk tests relies on.
std::string table_of(int records) {
  std::string t = kHeading;
  for (int i = 0; i < records; ++i) t += "1,50,0\r\n";
  return t;
}

// Zero magnitude makes the impedance equal the reference, so each record yields the row 1,50,0
// whatever its angle.
std::string input_of(int records) {
  std::string in = "50\r\n";
  for (int i = 0; i < records; ++i) in += "1 0 0\r\n";
  return in;
}

TEST(FatalReport, ExactBytes) {
  EXPECT_EQ(fatal_report(FatalError{kInputPastEnd}, {0x1A4E, 0x01C0}).view(),
            "\r\nInput past end of file in line No line number in module KELVOR   at address "
            "1A4E:01C0\r\n");
  // 200 stands for a number without a message of its own; the address is padded to four hex digits
  // on each side.
  EXPECT_EQ(
      fatal_report(FatalError{200}, {0, 0xABC}).view(),
      "\r\nUnprintable error in line No line number in module KELVOR   at address 0000:0ABC\r\n");
  EXPECT_EQ(
      fatal_report(FatalError{0, InternalFailure::kOutOfStackSpace}, {0x12, 0x34}).view(),
      "\r\nOut of stack space in line No line number in module KELVOR   at address 0012:0034\r\n");
}

TEST(FatalReport, ArithmeticFaultsEndTheTableAtTheirRecord) {
  struct Case {
    std::string record;
    std::string message;
  };
  // Where a good record comes first, the faulty one is second and a third follows it, so a run
  // that carried on would show an extra row.
  const Case cases[] = {
      {"50\r\n1 0.5 0\r\n2 1 0\r\n3 0.5 0\r\n", "Overflow"},  // zero divided by zero
      {"50\r\n1 0.5 0\r\n2 1 1E-21\r\n3 0.5 0\r\n", "Division by zero"},
      {"3E+38\r\n2 0.5 0\r\n", "Overflow"},  // (gamma_re + 1) z0 too large
      {"50\r\n1 0.5 0\r\n2 0.5 123041701888\r\n", "Illegal function call"},
      {"50\r\n1 0.5 0\r\n3.4028236E38 0 0\r\n", "Overflow"},  // a field too large for a single
      {"50\r\n1 0.5 0\r\n12.5% 0 0\r\n", "Type mismatch"},
  };
  StartFolder dir;
  for (const Case& c : cases) {
    dir.write("IN.GAM", c.record);
    RunResult r = dir.run(kAnswers);
    EXPECT_NE(r.out.find(report(c.message) + "1A4E:"), std::string::npos) << c.record << r.out;
    EXPECT_EQ(r.exit_code, 255);
    std::string table = dir.read("OUT");
    // Only the case starting with 3 faults on its first record: 1.5 * 3E+38 exceeds the largest
    // single, leaving the heading alone.
    EXPECT_EQ(table, c.record[0] == '3' ? kHeading : kHeading + "1,150,0\r\n") << c.record;
  }
}

TEST(FatalReport, EachCallSiteHasItsOwnAddress) {
  StartFolder dir;
  dir.write("IN.GAM", "");
  std::string empty = dir.run(kAnswers).out;
  dir.write("IN.GAM", "50\r\n1 2");
  std::string short_record = dir.run(kAnswers).out;
  // The output ends in nine address characters, such as 1A4E:01C0, and CR LF: 11 bytes from the
  // end, 9 taken.
  auto address = [](const std::string& out) { return out.substr(out.size() - 11, 9); };
  EXPECT_NE(address(empty), address(short_record));
}

TEST(DiskFull, FileSizeLimitInTheMiddleOfTheTable) {
  StartFolder dir;
  dir.write("IN.GAM", input_of(2000));
  RunResult r = dir.run(kAnswers, {}, {}, 4096);
  EXPECT_NE(r.out.find(report("Disk full")), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 255);
  // 4096 = 32 + 508 * 8, so the file ends exactly after row 508.
  EXPECT_EQ(dir.read("OUT"), table_of(2000).substr(0, 4096));
}

TEST(DiskFull, FileSizeLimitAtTheLastBlock) {
  // 32 + 8 * 1021 = 8200 bytes: sixteen whole blocks fit, the last 8 bytes are
  // written by the end sequence and do not.
  StartFolder dir;
  dir.write("IN.GAM", input_of(1021));
  RunResult r = dir.run(kAnswers, {}, {}, 8192);
  // The blank line before the report tells this late failure from one in the middle of the table.
  std::string expected_end = "\r\n\r\n" + report("Disk full");
  EXPECT_NE(r.out.find(expected_end), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(dir.read("OUT"), table_of(1021).substr(0, 8192));
}

class TmpfsDiskFull : public testing::Test {
 protected:
  void SetUp() override {
    disk_.emplace(dir_.path() / "DISK", "8k");
    if (const char* why = disk_->unavailable()) GTEST_SKIP() << why;
  }
  // The disk lies inside dir_, so it has to go before the folder does.
  void TearDown() override { disk_.reset(); }
  StartFolder dir_;
  std::optional<SmallDisk> disk_;
};

TEST_F(TmpfsDiskFull, InTheMiddleOfTheTable) {
  dir_.write("IN.GAM", input_of(2000));
  RunResult r = dir_.run("in\r\ndisk\\out\r\n");
  EXPECT_NE(r.out.find(report("Disk full")), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 255);
  // The 8k disk holds 8192 bytes: the heading and 1020 rows.
  EXPECT_EQ(dir_.read("DISK/OUT"), table_of(2000).substr(0, 8192));
}

TEST_F(TmpfsDiskFull, WhileTheEndSequenceWritesTheLastBlock) {
  dir_.write("IN.GAM", input_of(1021));
  RunResult r = dir_.run("in\r\ndisk\\out\r\n");
  EXPECT_NE(r.out.find("\r\n\r\n" + report("Disk full")), std::string::npos) << r.out;
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(dir_.read("DISK/OUT"), table_of(1021).substr(0, 8192));
}

TEST(No87, MessageAndTheSameTable) {
  StartFolder dir;
  std::string in = "50\r\n";
  std::uint32_t seed = 7;
  // A fixed seed repeats the same values; the digits after "0." keep magnitudes below 1, away from
  // the faults at magnitude 1.
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int i = 0; i < 3000; ++i) {
    in += std::to_string(next() % 3000) + "." + std::to_string(next() % 100) + ",0." +
          std::to_string(next()) + "," + std::to_string(static_cast<int>(next() % 720) - 360) +
          "." + std::to_string(next() % 10) + "\r\n";
  }
  dir.write("IN.GAM", in);
  RunResult plain = dir.run(kAnswers, {{"KELVOR_UNUSED", "1"}});
  std::string coprocessor = dir.read("OUT");
  struct Case {
    std::string value;
    std::string message;
  };
  // Leading blanks are dropped, and a value with nothing else prints not even a line end.
  for (const Case& c : {Case{"hello there", "hello there\r\n"}, Case{"  x", "x\r\n"}, Case{"", ""},
                        Case{"   ", ""}}) {
    RunResult r = dir.run(kAnswers, {{"NO87", c.value}});
    // Whatever the plain run prints before its first blank line gives way to the message; the rest
    // must match.
    EXPECT_EQ(r.out, c.message + plain.out.substr(plain.out.find("\r\n\r\n"))) << c.value;
    EXPECT_EQ(dir.read("OUT"), coprocessor) << c.value;
  }
}

}  // namespace
}  // namespace kelvor::test
