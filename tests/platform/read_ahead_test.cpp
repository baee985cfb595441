// Blocks read ahead are the blocks the program's own reads would give: the
// same bytes, counts and outcomes, in order, up to and past the end.
#include "platform/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace kelvor::platform {
namespace {

// A file of given bytes, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    const int fd = mkstemp(path_);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    close(fd);
  }
  ~TempFile() { unlink(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_; }

 private:
  char path_[32] = "/tmp/kelvor-read-ahead-XXXXXX";
};

std::string random_bytes(std::size_t n) {
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(ReadAhead, GivesTheBlocksOfPlainReadsUpToAndPastTheEnd) {
  // Well past the blocks kept ready, and a short last block.
  const std::string bytes = random_bytes(ReadAhead::kBlocks * 512 * 3 + 160);
  TempFile file(bytes);
  const int ahead_fd = open(file.path(), O_RDONLY);
  const int plain_fd = open(file.path(), O_RDONLY);
  ASSERT_GE(ahead_fd, 0);
  ASSERT_GE(plain_fd, 0);
  {
    ReadAhead ahead(ahead_fd, 512);
    std::vector<unsigned char> got(512), want(512);
    std::size_t total = 0;
    for (int i = 0; i < 3 * static_cast<int>(ReadAhead::kBlocks) + 4; ++i) {
      const IoResult a = ahead.take(got.data());
      const IoResult p = read_block_quietly(plain_fd, want.data(), 512, false);
      ASSERT_EQ(a.condition, p.condition) << "block " << i;
      ASSERT_EQ(a.count, p.count) << "block " << i;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(a.count), want.begin()))
          << "block " << i;
      total += a.count;
    }
    EXPECT_EQ(total, bytes.size());
  }
  close(ahead_fd);
  close(plain_fd);
}

TEST(ReadAhead, AFailingReadIsGivenAsItsOwnOutcome) {
  TempFile file("some bytes");
  const int fd = open(file.path(), O_WRONLY);
  ASSERT_GE(fd, 0);
  unsigned char buffer[512];
  const IoResult own = read_block_quietly(fd, buffer, sizeof buffer, false);
  ASSERT_NE(own.condition, Condition::kOk);
  {
    ReadAhead ahead(fd, 512);
    const IoResult first = ahead.take(buffer);
    EXPECT_EQ(first.condition, own.condition);
    EXPECT_EQ(first.count, 0u);
    EXPECT_EQ(ahead.take(buffer).condition, own.condition);  // read again, by the taker itself
  }
  close(fd);
}

TEST(ReadAhead, StopsAtOnceWhenDroppedEarly) {
  TempFile file(random_bytes(1 << 20));
  const int fd = open(file.path(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (int taken : {0, 1, 5}) {
    ReadAhead ahead(fd, 512);
    unsigned char buffer[512];
    for (int i = 0; i < taken; ++i) EXPECT_EQ(ahead.take(buffer).count, 512u);
  }  // each one's thread is waiting for room, or still reading, when it goes
  close(fd);
}

}  // namespace
}  // namespace kelvor::platform
