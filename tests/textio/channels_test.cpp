// Openings of file channels on a real start folder, and the run-time error of
// each that fails.
#include "textio/channels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include <functional>

#include "e2e/run_kelvor.h"
#include "e2e/small_disk.h"
#include "errors/run_error.h"
#include "platform/files.h"

namespace kelvor {
namespace {

class StartFolderChannels : public testing::Test {
 protected:
  void SetUp() override { in_.emplace(dir_); }
  void TearDown() override {
    close_all_channels();
    in_.reset();
  }
  // The error of the opening, 0 when it succeeds.
  static int open_error(const std::string& name, std::uint16_t mode) {
    try {
      open_channel(name, 2, -1, mode);
      close_all_channels();
      return 0;
    } catch (const FatalError& e) {
      return e.number;
    }
  }
  test::StartFolder dir_;
  std::optional<test::WorkingIn> in_;
};

// A path that ends in a separator names a folder: opening an existing folder
// is a denied access, a folder that is not there (or is a file) a missing
// directory of the path.  Nothing is created or cut.
TEST_F(StartFolderChannels, ANameEndingInASeparatorNamesAFolder) {
  dir_.write("OUT", "other content");
  std::filesystem::create_directory(dir_.path() / "SUB");
  struct Case {
    const char* name;
    std::uint16_t mode;
    int error;
  };
  const Case cases[] = {
      {"sub\\", kOutputMode, kPathFileAccessError},
      {"sub/", kInputMode, kPathFileAccessError},
      {"sub\\x\\..", kOutputMode, kPathFileAccessError},
      {"\\", kOutputMode, kPathFileAccessError},
      {"out\\", kOutputMode, kPathNotFound},
      {"out/", kInputMode, kPathNotFound},
      {"new\\", kOutputMode, kPathNotFound},
      {"sub\\new\\", kOutputMode, kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open_error(c.name, c.mode), c.error) << c.name << " mode " << c.mode;
    EXPECT_EQ(dir_.read("OUT"), "other content") << c.name;
  }
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"OUT", "SUB"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "SUB"));
}

// The buffer goes out whole, when it is full and a byte more comes; the old
// content of an output file is cut away at that first write-out, not before.
TEST_F(StartFolderChannels, TheBufferGoesOutAt512BytesAndCutsTheOldContentFirst) {
  dir_.write("OUT", std::string(2000, 'x'));
  open_channel("OUT", 2, -1, kOutputMode);
  Channel& out = find_channel(2);
  out.write_bytes(std::string(512, 'a'));
  EXPECT_EQ(dir_.read("OUT"), std::string(2000, 'x'))
      << "nothing written out while the buffer only fills";
  out.write_bytes("b");
  EXPECT_EQ(dir_.read("OUT"), std::string(512, 'a'));
  out.write_bytes(std::string(511, 'c'));
  EXPECT_EQ(dir_.read("OUT").size(), 512u);
  close_all_channels();
  EXPECT_EQ(dir_.read("OUT"), std::string(512, 'a') + "b" + std::string(511, 'c'));
}

// Lines of about 26 bytes, 40000 bytes in all.
std::string table_lines() {
  std::string lines;
  for (int i = 0; lines.size() < 40000; ++i)
    lines += std::to_string(i * 7919) + ",29.99998,-39.99998\r\n";
  return lines;
}

// The writes behind make the file of writing each line directly, and after a
// settle the file holds what the direct writes had written out by then.
TEST_F(StartFolderChannels, WriteBehindScopeMakeTheWritesOfWritingDirectly) {
  const std::string lines = table_lines();
  open_channel("DIRECT", 1, -1, kOutputMode);
  open_channel("BEHIND", 2, -1, kOutputMode);
  {
    WriteBehindScope behind(find_channel(2));
    std::size_t from = 0;
    for (std::size_t end; (end = lines.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string_view line(lines.data() + from, end + 1 - from);
      find_channel(1).write_bytes(line);
      behind.write_lines(line);
    }
    behind.settle();
    EXPECT_EQ(dir_.read("BEHIND"), dir_.read("DIRECT"));
    EXPECT_EQ(dir_.read("BEHIND").size(), lines.size() / 512 * 512);
    // Many lines at once, and a close while the writes are behind.
    behind.write_lines(lines);
    find_channel(1).write_bytes(lines);
    close_all_channels();
  }
  EXPECT_EQ(dir_.read("BEHIND"), lines + lines);
  EXPECT_EQ(dir_.read("DIRECT"), lines + lines);
}

class FullDiskChannels : public StartFolderChannels {
 protected:
  void SetUp() override {
    StartFolderChannels::SetUp();
    disk_.emplace(dir_.path() / "DISK", "8k");
    if (const char* why = disk_->unavailable()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    StartFolderChannels::TearDown();
    disk_.reset();
  }
  // The bytes written before the write that raises "Disk full".
  static std::size_t bytes_before_disk_full(const std::function<void(std::string_view)>& write,
                                            const std::function<void()>& settle) {
    const std::string lines = table_lines();
    std::size_t from = 0;
    try {
      for (std::size_t end; (end = lines.find('\n', from)) != std::string::npos; from = end + 1) {
        write(std::string_view(lines.data() + from, end + 1 - from));
      }
      settle();
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number, kDiskFull);
      return from;
    }
    ADD_FAILURE() << "no Disk full";
    return 0;
  }
  std::optional<test::SmallDisk> disk_;
};

// A write behind that fails raises its error no earlier than the direct write
// did, at a later write-out or at the settle, with the same bytes in the file,
// and the channel closed as after a direct failed write.
TEST_F(FullDiskChannels, AFailedWriteBehindRaisesItsErrorAtALaterWriteOrTheSettle) {
  open_channel("DISK\\DIRECT", 1, -1, kOutputMode);
  const std::size_t direct = bytes_before_disk_full(
      [](std::string_view line) { find_channel(1).write_bytes(line); }, [] {});
  EXPECT_THROW(find_channel(1), FatalError) << "the channel is closed";
  const std::string direct_file = dir_.read("DISK/DIRECT");
  std::filesystem::remove(dir_.path() / "DISK" / "DIRECT");

  open_channel("DISK\\BEHIND", 2, -1, kOutputMode);
  std::size_t behind_at = 0;
  {
    WriteBehindScope behind(find_channel(2));
    behind_at = bytes_before_disk_full([&](std::string_view line) { behind.write_lines(line); },
                                       [&] { behind.settle(); });
  }
  EXPECT_GE(behind_at, direct);
  EXPECT_THROW(find_channel(2), FatalError) << "the channel is closed";
  EXPECT_EQ(dir_.read("DISK/BEHIND"), direct_file);
  EXPECT_LT(direct_file.size(), 8192u + 1);
}

}  // namespace
}  // namespace kelvor
