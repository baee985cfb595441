// Delimited records and printed lines on a real file channel.
#include "textio/print.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "textio/channels.h"

namespace kelvor {
namespace {

class FileChannel : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    platform::set_start_folder();
    open_channel("OUT.TXT", 2, -1, kOutputMode);
  }
  void TearDown() override {
    close_all_channels();
    std::filesystem::current_path(old_);
  }
  std::string written() {
    close_all_channels();
    return dir_.read("OUT.TXT");
  }
  test::StartFolder dir_;
  std::filesystem::path old_;
};

TEST_F(FileChannel, RecordsHaveNoBlanksAroundTheirNumbers) {
  write_record(2, {14.2f, 50.0f, -3.5f});
  write_record(2, {0.5f, 0.0f, -0.25f});
  write_record(2, {14.0f, 50.0f, 12345678.0f});
  write_record(2, {-0.0f, "a \"b\"", 1E-10f});
  EXPECT_EQ(written(), "14.2,50,-3.5\r\n.5,0,-.25\r\n14,50,1.234568E+07\r\n0,\"a \"b\"\",1E-10\r\n");
}

TEST_F(FileChannel, HeadingAndEmptyLine) {
  write_record(2, {"Freq MHz", "R ohms", "X ohms"});
  print_item(2, "", PrintSeparator::kLineEnd);
  std::string t = written();
  EXPECT_EQ(t.find("\r\n"), 28u);
  EXPECT_EQ(t, test::kHeading);
}

TEST_F(FileChannel, NoFitRuleAndNoLineBreakOnFiles) {
  std::string long_text(1000, 'x');
  print_item(2, "abc", PrintSeparator::kNothing);
  print_item(2, long_text, PrintSeparator::kLineEnd);
  EXPECT_EQ(written(), "abc" + long_text + "\r\n");
}

TEST_F(FileChannel, WrongChannelsWriteNothing) {
  auto error_of = [](auto&& f) {
    try {
      f();
    } catch (const FatalError& e) {
      return e.number;
    }
    return 0;
  };
  EXPECT_EQ(error_of([] { print_item(3, "x", PrintSeparator::kLineEnd); }), kBadFileNameOrNumber);
  test::StartFolder& d = dir_;
  d.write("IN.GAM", "1\r\n");
  open_channel("IN.GAM", 1, -1, kInputMode);
  EXPECT_EQ(error_of([] { write_record(1, {1.0f}); }), kBadFileMode);
  EXPECT_EQ(error_of([] { print_item(1, "x", PrintSeparator::kNothing); }), kBadFileMode);
  EXPECT_EQ(written(), "");
  EXPECT_EQ(dir_.read("IN.GAM"), "1\r\n");
}

TEST_F(FileChannel, BytesReachTheFileInWholeBlocks) {
  std::string line(98, 'y');  // 100 bytes with the line end
  for (int i = 0; i < 6; ++i) print_item(2, line, PrintSeparator::kLineEnd);
  EXPECT_EQ(dir_.read("OUT.TXT").size(), 512u);
  EXPECT_EQ(written().size(), 600u);
}

}  // namespace
}  // namespace kelvor
