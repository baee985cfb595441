// The two conversions by their paths: the bytes of the whole-file readers
// and writers, a refused input that replaces nothing, the line of an error,
// and a file larger than any block.
#include "gamtool/touchstone_files.h"

#include <gtest/gtest.h>

#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

// Each test writes its input into the folder, converts it by path into a ReplacingFile, then
// either commits and compares the bytes with the in-memory conversion, or drops and checks what
// the folder holds.
class TouchstoneFilesTest : public ::testing::Test {
 protected:
  // Runs before each test body, so the expected values worked out there and the conversion under
  // test share one arithmetic setting.
  void SetUp() override { use_arithmetic_of_the_run(); }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
  StartFolder dir;
};

TEST_F(TouchstoneFilesTest, FromS1pWritesWhatTheReaderReads) {
  // Many blocks of CR-only lines, port impedances after each point.
  std::string file = "!Data is not renormalized\r# GHZ S MA\r";
  // Values cycle with different periods, so neighbouring points differ and a lost or shifted one
  // shows. For i = 801 the magnitude is 0.101, the angle 81 - 180 = -99 and the impedance 331.5
  // ohms. The impedances run from 300.5 to 376.5, never the default 50, so every point has to be
  // renormalised.
  for (int i = 0; i < 20000; ++i) {
    file += std::to_string(1 + i * 0.001) + " 0." + std::to_string(100 + i % 800) + " " +
            std::to_string(i % 360 - 180) + "\r! Gamma 0 1\r! Port Impedance " +
            std::to_string(300 + i % 77) + ".5 0\r";
  }
  dir.write("h.s1p", file);
  kelvor::platform::ReplacingFile out;
  ASSERT_TRUE(out.open(path("H.GAM")));
  const GamOfTouchstone run = write_gam_of_touchstone(path("h.s1p"), {"h.s1p", 0, {}}, out);
  ASSERT_FALSE(run.refused) << run.error.line << ": " << run.error.what;
  ASSERT_TRUE(run.input_failure.empty() && run.write_error == 0);
  // The commit must come before the folder is read: only then does H.GAM hold the new bytes.
  ASSERT_TRUE(out.commit());
  OnePort whole;
  TouchstoneReading reading;
  TouchstoneError error;
  ASSERT_TRUE(read_touchstone(file, {"h.s1p", 0, {}}, whole, reading, error));
  EXPECT_EQ(dir.read("H.GAM"), gam_text(whole));
  EXPECT_EQ(run.records, 20000u);
  EXPECT_TRUE(run.reading.renormalised);
  EXPECT_TRUE(run.warnings.empty());
}

TEST_F(TouchstoneFilesTest, ARefusedInputReplacesNothing) {
  dir.write("OLD.GAM", "old");
  std::string file = "# MHZ S MA\n";
  for (int i = 1; i < 10000; ++i) file += std::to_string(i) + " 0.5 0\n";
  file += "# MHZ S RI\n";  // an option line after the data
  dir.write("late.s1p", file);
  kelvor::platform::ReplacingFile out;
  ASSERT_TRUE(out.open(path("OLD.GAM")));
  const GamOfTouchstone run = write_gam_of_touchstone(path("late.s1p"), {"late.s1p", 0, {}}, out);
  ASSERT_TRUE(run.refused);
  EXPECT_EQ(run.error.line, 10001u);
  out.drop();
  EXPECT_EQ(dir.read("OLD.GAM"), "old");
  // The exact listing also shows that the dropped output left no temporary file behind.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"OLD.GAM", "late.s1p"}));
  // A file that is not there.
  ASSERT_TRUE(out.open(path("OLD.GAM")));
  EXPECT_EQ(write_gam_of_touchstone(path("none.s1p"), {}, out).input_failure,
            "No such file or directory");
  out.drop();
}

TEST_F(TouchstoneFilesTest, ToS1pInBothVersionsAndTheLineOfAnError) {
  std::string gam = "50\r\n";
  // A quarter is exact in binary, so i + 0.25f below equals the single read from the text, with no
  // rounding to allow for.
  for (int i = 1; i <= 5000; ++i)
    gam += std::to_string(i) + ".25,0.5," + std::to_string(i % 90) + "\r\n";
  dir.write("in.gam", gam);
  OnePort port{50, {}};
  for (int i = 1; i <= 5000; ++i)
    port.points.push_back({i + 0.25f, 0.5f, static_cast<float>(i % 90)});
  for (TouchstoneVersion version : {TouchstoneVersion::k1_1, TouchstoneVersion::k2_0}) {
    const TouchstoneLayout layout{TouchstoneFormat::kDB, FrequencyUnit::kGHz, version};
    // A fresh output for each version; the second pass replaces the in.s1p committed by the first.
    kelvor::platform::ReplacingFile out;
    ASSERT_TRUE(out.open(path("in.s1p")));
    const TouchstoneOfGam run = write_touchstone_of_gam(path("in.gam"), "in.gam", layout, out);
    ASSERT_EQ(run.error, 0);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(run.records, 5000u);
    EXPECT_EQ(dir.read("in.s1p"), touchstone_text(port, "in.gam", layout));
  }
  dir.write("short.gam", "50\r\n14,0.5,0\r\n14,0.5\r\n");
  kelvor::platform::ReplacingFile out;
  ASSERT_TRUE(out.open(path("short.s1p")));
  const TouchstoneOfGam run = write_touchstone_of_gam(path("short.gam"), "short.gam", {}, out);
  EXPECT_EQ(run.error, kelvor::kInputPastEnd);
  EXPECT_EQ(run.error_line, 4u);
  out.drop();
  EXPECT_FALSE(dir.exists("short.s1p"));
}

}  // namespace
}  // namespace gamtool::test
