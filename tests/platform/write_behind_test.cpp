// Writes made behind are the writes handed over, in order; a failed one is
// told at the settle, and nothing after it is written.
#include "platform/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace kelvor::platform {
namespace {

class TempPath {
 public:
  TempPath() {
    const int fd = mkstemp(path_);
    if (fd < 0) std::abort();
    close(fd);
  }
  ~TempPath() { unlink(path_); }
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  const char* path() const { return path_; }
  std::string bytes() const {
    std::ifstream f(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  char path_[32] = "/tmp/kelvor-write-behind-XXXXXX";
};

TEST(WriteBehind, MakesTheWritesInTheirOrder) {
  TempPath file;
  const int fd = open(file.path(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  std::mt19937 rng(5);
  std::string expected;
  {
    WriteBehind behind(fd, 512);
    // Well past the blocks it holds, settled once on the way; the last writes are made by the
    // destructor.
    for (int i = 0; i < 5 * static_cast<int>(WriteBehind::kBlocks); ++i) {
      std::string block(i % 7 == 6 ? rng() % 512 + 1 : 512, static_cast<char>('A' + i % 26));
      behind.put(block.data(), block.size());
      expected += block;
      if (i == 200) {
        const WriteBehind::Outcome o = behind.settle();
        EXPECT_EQ(o.result.condition, Condition::kOk);
        EXPECT_EQ(o.result.count, o.size);
        EXPECT_EQ(file.bytes(), expected);
      }
    }
    EXPECT_FALSE(behind.failed());
  }
  close(fd);
  EXPECT_EQ(file.bytes(), expected);
}

TEST(WriteBehind, AFailedWriteIsToldAndNothingAfterItIsWritten) {
  TempPath file;
  const int fd = open(file.path(), O_RDONLY);  // every write fails
  ASSERT_GE(fd, 0);
  WriteBehind behind(fd, 512);
  char block[512] = {};
  for (int i = 0; i < 100; ++i) behind.put(block, i == 0 ? 300 : 512);
  const WriteBehind::Outcome o = behind.settle();
  EXPECT_TRUE(behind.failed());
  EXPECT_NE(o.result.condition, Condition::kOk);
  EXPECT_EQ(o.size, 300u);  // the first write, the one that failed
  close(fd);
}

}  // namespace
}  // namespace kelvor::platform
