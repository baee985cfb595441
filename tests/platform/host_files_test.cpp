/*
 * Tests the opening of host files for reading and the replacing of host files, on real files in a
 * fresh temporary folder per test. Replacement goes open, write, commit: until the commit the new
 * bytes sit in a second file beside the target, and an output destroyed without one leaves no
 * trace. The tests therefore check the target's content and also count the folder's entries, which
 * shows up a leftover file. Failures are compared as errno values.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvor::platform {
namespace {

namespace fs = std::filesystem;

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, not a pointer
    // to a literal.
    char name[] = "/tmp/host_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string content(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const std::string& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller's next line.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(HostFiles, AnInputIsRefusedWithTheSystemsReason) {
  EXPECT_EQ(open_host_input(path("none")).error, ENOENT);
  EXPECT_EQ(open_host_input(dir_.string()).error, EISDIR);
  EXPECT_EQ(reason_of(ENOENT), "No such file or directory");
  put(path("a.GAM"), "50\r\n");
  const HostInput in = open_host_input(path("a.GAM"));
  ASSERT_GE(in.handle, 0);
  EXPECT_TRUE(in.regular_file);
  EXPECT_EQ(in.size, 4u);
  close_host_input(in);
}

TEST_F(HostFiles, TheTargetChangesOnlyAtTheCommit) {
  put(path("t.txt"), "old");
  chmod(path("t.txt").c_str(), 0640);
  {
    ReplacingFile out;
    ASSERT_TRUE(out.open(path("t.txt")));
    ASSERT_TRUE(out.write("new bytes", 9));
    EXPECT_EQ(content(path("t.txt")), "old");
    EXPECT_EQ(entries(), 2u);  // the target and the one beside it
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(content(path("t.txt")), "new bytes");
  // The mask drops the file type bits of st_mode, leaving 0640: the replaced file keeps the
  // permissions set on the old one.
  struct stat st {};
  ASSERT_EQ(stat(path("t.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(HostFiles, AnOutputDroppedLeavesTheFolderAsItWas) {
  put(path("t.txt"), "old");
  {
    ReplacingFile out;
    ASSERT_TRUE(out.open(path("t.txt")));
    ASSERT_TRUE(out.write("half", 4));
  }
  {
    // Opened but neither written nor committed: the one entry counted below is t.txt, so new.txt
    // must not appear.
    ReplacingFile out;
    ASSERT_TRUE(out.open(path("new.txt")));
  }
  EXPECT_EQ(content(path("t.txt")), "old");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(HostFiles, ANewFileTakesTheUmaskAndALinkIsFollowed) {
  const mode_t mask = umask(027);
  {
    ReplacingFile out;
    ASSERT_TRUE(out.open(path("made.txt")));
    ASSERT_TRUE(out.commit());
  }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(path("made.txt").c_str(), &st), 0);
  // The umask of the process is read once, at the first output of all; it was 027 or the
  // test's own at that moment.
  EXPECT_EQ(st.st_mode & 0111, 0u);

  put(path("real.txt"), "old");
  fs::create_symlink("real.txt", path("link.txt"));
  ReplacingFile out;
  ASSERT_TRUE(out.open(path("link.txt")));
  ASSERT_TRUE(out.write("new", 3));
  ASSERT_TRUE(out.commit());
  // Replacing the link itself would leave a regular file here and "old" in real.txt.
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(content(path("real.txt")), "new");
}

TEST_F(HostFiles, AFullDeviceFailsTheWriteAndAMissingFolderTheOpening) {
  ReplacingFile full;
  // On Linux this device opens normally and fails each write with ENOSPC.
  ASSERT_TRUE(full.open("/dev/full"));
  EXPECT_FALSE(full.write("x", 1));
  EXPECT_EQ(full.error(), ENOSPC);
  ReplacingFile nowhere;
  EXPECT_FALSE(nowhere.open(path("no/such/t.txt")));
  EXPECT_EQ(nowhere.error(), ENOENT);
}

}  // namespace
}  // namespace kelvor::platform
