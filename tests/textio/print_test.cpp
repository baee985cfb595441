// Delimited records and printed lines on a real file channel.
#include "textio/print.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <optional>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>

#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "textio/channels.h"
#include "textio/number_format.h"

namespace kelvor {
namespace {

class FileChannel : public testing::Test {
 protected:
  void SetUp() override {
    in_.emplace(dir_);
    open_channel("OUT.TXT", 2, -1, kOutputMode);
  }
  void TearDown() override {
    close_all_channels();
    in_.reset();
  }
  std::string written() {
    close_all_channels();
    return dir_.read("OUT.TXT");
  }
  test::StartFolder dir_;
  std::optional<test::WorkingIn> in_;
};

TEST_F(FileChannel, RecordsHaveNoBlanksAroundTheirNumbers) {
  write_record(2, {14.2f, 50.0f, -3.5f});
  write_record(2, {0.5f, 0.0f, -0.25f});
  write_record(2, {14.0f, 50.0f, 12345678.0f});
  write_record(2, {-0.0f, "a \"b\"", 1E-10f});
  EXPECT_EQ(written(),
            "14.2,50,-3.5\r\n.5,0,-.25\r\n14,50,1.234568E+07\r\n0,\"a \"b\"\",1E-10\r\n");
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

// The line of three singles is their number texts without the sign blank, for
// singles of every exponent and sign (a stride through all bit patterns).
TEST(NumberRecordLine, IsTheNumberTextsWithoutTheirBlanks) {
  const auto field = [](float v) {
    const NumberText text = format_single(v);
    const std::string_view t = text.view();
    return std::string(t[0] == ' ' ? t.substr(1) : t);
  };
  // Short and long texts (1 to 13 bytes) in every place of the line.
  const float sizes[] = {0.0f,     5.0f,           -5.0f,     0.5f,       -0.5f,
                         12.25f,   -12.25f,        1234.567f, 0.1234567f, -0.1234567f,
                         1.5E-10f, -1.234567E+30f, 1E+07f};
  for (float a : sizes) {
    for (float b : sizes) {
      for (float c : sizes) {
        char line[kNumberLineBytes];
        const std::string got(line, number_record_line(a, b, c, line));
        ASSERT_EQ(got, field(a) + "," + field(b) + "," + field(c) + "\r\n")
            << a << " " << b << " " << c;
      }
    }
  }
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 65521) {
    const float a = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    const float b = std::bit_cast<float>(static_cast<std::uint32_t>(bits * 7 + 1));
    const float c = -a;
    char line[kNumberLineBytes];
    const std::string got(line, number_record_line(a, b, c, line));
    ASSERT_EQ(got, field(a) + "," + field(b) + "," + field(c) + "\r\n")
        << std::hex << "bits " << bits;
  }
}

// The line formatted straight into the buffer, against write_record's piece:
// the same bytes, written out in the same blocks, whatever room is left; the
// tables start after 0 to 42 other bytes, so that lines end at every place
// near the end of a block, the last byte of it among them.
TEST_F(FileChannel, NumberRecordsAreWriteRecordsBytesAndBlocks) {
  const float values[] = {14.2f,          -0.0f, 1E-10f,         12345678.0f,
                          -1.401298E-45f, 0.5f,  3.4028235E+38f, -7.0f};
  close_all_channels();
  for (std::size_t before = 0; before < kNumberLineBytes; ++before) {
    std::filesystem::remove(dir_.path() / "OUT.TXT");
    std::filesystem::remove(dir_.path() / "REF.TXT");
    open_channel("OUT.TXT", 2, -1, kOutputMode);
    open_channel("REF.TXT", 3, -1, kOutputMode);
    find_channel(2).write_bytes(std::string(before, 'x'));
    find_channel(3).write_bytes(std::string(before, 'x'));
    for (int i = 0; i < 97; ++i) {
      const float a = values[i % 8], b = values[(i + 3) % 8] * static_cast<float>(i),
                  c = values[(i * 5) % 8];
      write_number_record(2, a, b, c);
      write_record(3, {a, b, c});
      // Every block written out so far is whole, and the two files hold as many.
      ASSERT_EQ(dir_.read("OUT.TXT"), dir_.read("REF.TXT")) << before << ", record " << i;
      ASSERT_EQ(dir_.read("OUT.TXT").size() % 512, 0u);
    }
    close_all_channels();
    ASSERT_EQ(dir_.read("OUT.TXT"), dir_.read("REF.TXT")) << before;
    EXPECT_GT(dir_.read("OUT.TXT").size(), 3 * 512u);
  }
}

TEST_F(FileChannel, NumberRecordOnTheConsoleIsWriteRecords) {
  testing::internal::CaptureStdout();
  write_number_record(0, 14.2f, -3.5f, 0.0f);
  write_record(0, {14.2f, -3.5f, 0.0f});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.size() / 2), out.substr(out.size() / 2));
}

}  // namespace
}  // namespace kelvor
