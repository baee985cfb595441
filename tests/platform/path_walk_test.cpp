// Opening below a folder: openat2 and the walk that stands in for it, run
// through one table of link cases on a real tree, each row with the file it
// must open or the errno it must give.
#include "platform/path_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvor::platform {
namespace {

namespace fs = std::filesystem;

enum class Way { kOpenat2, kWalk };

// A temporary folder holding the start folder "root" and a folder beside it
// that must never be reached.
class Tree {
 public:
  Tree() {
    char tmpl[] = "/tmp/kelvor-walk-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    base_ = tmpl;
    root_ = base_ / "root";
    outside_ = base_ / "outside";
    fs::create_directories(root_ / "SUB" / "DEEP");
    fs::create_directories(outside_);
    file("FILE");
    file("SUB/INNER");
    file("SUB/DEEP/X");
    std::ofstream(outside_ / "SECRET") << "secret";
    link("TOFILE", "FILE");
    link("TODIR", "SUB");
    link("TODIRSLASH", "SUB/");
    link("FILESLASH", "FILE/");
    link("UPIN", "SUB/../FILE");
    link("SUB/UP", "../FILE");
    link("REL", "SUB/DEEP/../INNER");
    link("UPOUT", "../outside/SECRET");
    link("SUB/UPOUT", "../../outside/SECRET");
    link("SUB/CLIMB", "../../root/FILE");
    link("OUTDIR", "../outside");
    link("ABSIN", (root_ / "FILE").string());
    link("ABSOUT", (outside_ / "SECRET").string());
    link("DANGLE", "NOWHERE");
    link("LOOP", "LOOP");
    link("PING", "PONG");
    link("PONG", "PING");
    link("DOTDIR", ".");
    link("TODOT", "SUB/.");
    // A chain of links: L39 takes 40 hops to FILE, as many as the kernel
    // follows; L40 one more.
    link("L0", "FILE");
    for (int i = 1; i <= 40; ++i) link(chain_link(i), chain_link(i - 1));
    root_fd_ = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~Tree() {
    close(root_fd_);
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  int root_fd() const { return root_fd_; }
  const fs::path& root() const { return root_; }
  std::vector<std::string> outside_entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside_)) names.push_back(e.path().filename());
    return names;
  }

 private:
  void file(const std::string& name) { std::ofstream(root_ / name) << name; }
  void link(const std::string& name, const std::string& target) {
    fs::create_symlink(target, root_ / name);
  }
  static std::string chain_link(int i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'L');
    return name;
  }

  fs::path base_, root_, outside_;
  int root_fd_ = -1;
};

struct Case {
  const char* path;
  int flags;
  const char* opens;  // the host path below root it must open, or nullptr
  int error;          // else the errno
};

constexpr int kRead = O_RDONLY | O_CLOEXEC;
constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kWrite = O_WRONLY | O_CLOEXEC;
constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;

const Case kCases[] = {
    // Plain names and links that stay inside.
    {"FILE", kRead, "FILE", 0},
    {"", kFolder, ".", 0},
    {"SUB/INNER", kRead, "SUB/INNER", 0},
    {"TOFILE", kRead, "FILE", 0},
    {"TODIR", kFolder, "SUB", 0},
    {"TODIR", kRead, "SUB", 0},
    {"TODIR/INNER", kRead, "SUB/INNER", 0},
    {"TODIRSLASH/INNER", kRead, "SUB/INNER", 0},
    {"TODOT/INNER", kRead, "SUB/INNER", 0},
    {"DOTDIR/DOTDIR/FILE", kRead, "FILE", 0},
    {"UPIN", kRead, "FILE", 0},
    {"SUB/UP", kRead, "FILE", 0},
    {"REL", kRead, "SUB/INNER", 0},
    {"SUB/../FILE", kRead, "FILE", 0},
    {"SUB/..", kFolder, ".", 0},
    {"TODIR/..", kFolder, ".", 0},
    {"TODIR/DEEP/../INNER", kRead, "SUB/INNER", 0},
    {"L39", kRead, "FILE", 0},
    // Ways out: "..", absolute targets (even one that points back inside),
    // links that climb, in the last component and in a folder component.
    {"../root/FILE", kRead, nullptr, EXDEV},
    {"SUB/../../root/FILE", kRead, nullptr, EXDEV},
    {"UPOUT", kRead, nullptr, EXDEV},
    {"SUB/UPOUT", kRead, nullptr, EXDEV},
    {"SUB/CLIMB", kRead, nullptr, EXDEV},
    {"ABSIN", kRead, nullptr, EXDEV},
    {"ABSOUT", kRead, nullptr, EXDEV},
    {"OUTDIR/SECRET", kRead, nullptr, EXDEV},
    {"OUTDIR", kFolder, nullptr, EXDEV},
    // Broken paths.
    {"NOSUCH", kRead, nullptr, ENOENT},
    {"NOSUCH/X", kRead, nullptr, ENOENT},
    {"FILE/X", kRead, nullptr, ENOTDIR},
    {"TOFILE/X", kRead, nullptr, ENOTDIR},
    {"FILESLASH", kRead, nullptr, ENOTDIR},
    {"TOFILE", kFolder, nullptr, ENOTDIR},
    {"DANGLE", kRead, nullptr, ENOENT},
    {"LOOP", kRead, nullptr, ELOOP},
    {"PING", kRead, nullptr, ELOOP},
    {"L40", kRead, nullptr, ELOOP},
    // Writing and creating.
    {"TOFILE", kWrite, "FILE", 0},
    {"SUB", kWrite, nullptr, EISDIR},
    {"UPOUT", kWrite, nullptr, EXDEV},
    {"ABSOUT", kWrite, nullptr, EXDEV},
    {"NEW", kCreate, "NEW", 0},
    {"TODIR/NEW", kCreate, "SUB/NEW", 0},
    {"FILE", kCreate, nullptr, EEXIST},
    {"DANGLE", kCreate, nullptr, EEXIST},
    {"OUTDIR/NEW", kCreate, nullptr, EXDEV},
    {"SUB/UPOUT", kCreate, nullptr, EEXIST},
    {"NOSUCH/NEW", kCreate, nullptr, ENOENT},
    {"FILE/NEW", kCreate, nullptr, ENOTDIR},
};

class PathWalk : public ::testing::TestWithParam<Way> {};

TEST_P(PathWalk, LinkCases) {
  Tree tree;
  if (GetParam() == Way::kOpenat2 && openat2_beneath(tree.root_fd(), "", kFolder, 0) < 0 &&
      errno == ENOSYS) {
    GTEST_SKIP() << "openat2 is not available here";
  }
  for (const Case& c : kCases) {
    int fd;
    if (GetParam() == Way::kWalk) {
      fd = walk_beneath(tree.root_fd(), c.path, c.flags, 0644);
    } else {
      // EAGAIN: a rename elsewhere on the machine may have raced a "..".
      int tries = 0;
      do fd = openat2_beneath(tree.root_fd(), c.path, c.flags, 0644);
      while (fd < 0 && errno == EAGAIN && ++tries < 1000);
    }
    int error = errno;
    if (c.opens == nullptr) {
      EXPECT_EQ(fd, -1) << c.path;
      EXPECT_EQ(error, c.error) << c.path << ": " << std::strerror(error);
    } else if (fd < 0) {
      ADD_FAILURE() << c.path << ": " << std::strerror(error);
    } else {
      struct stat opened {
      }, expected{};
      ASSERT_EQ(fstat(fd, &opened), 0);
      ASSERT_EQ(stat((tree.root() / c.opens).c_str(), &expected), 0) << c.opens;
      EXPECT_TRUE(opened.st_dev == expected.st_dev && opened.st_ino == expected.st_ino) << c.path;
    }
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(tree.outside_entries(), std::vector<std::string>{"SECRET"});
}

INSTANTIATE_TEST_SUITE_P(BothWays, PathWalk, ::testing::Values(Way::kOpenat2, Way::kWalk),
                         [](const auto& info) {
                           return info.param == Way::kOpenat2 ? "Openat2" : "Walk";
                         });

}  // namespace
}  // namespace kelvor::platform
