// Symbolic links in and around the start folder, end to end: one table of
// link cases, and a folder swapped for a link while kelvor runs.  Each runs
// three times: with openat2, and with openat2 refused by a seccomp filter
// (ENOSYS as on an old kernel, EPERM as in some container profiles).  A
// folder beside the start folder holds a secret input and a victim output;
// inotify on it shows that no run ever opens anything there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_kelvor.h"

extern char** environ;

namespace kelvor::test {
namespace {

namespace fs = std::filesystem;

// The outside input's table differs from the inside one, so a table shows
// which file was read.
const std::string kSecretInput = "75\r\n14,0.5,0\r\n";
const std::string kVictim = "untouched";

std::string read_all(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

std::string file_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs kelvor in folder with input as its standard input.  refused: 0 to
// leave openat2 alone, else the errno that a seccomp filter answers every
// openat2 with.  Safe to call while another thread of the test runs.
RunResult run_kelvor(const fs::path& folder, const std::string& input, int refused) {
  // The filter looks only at the system call number: kelvor runs in the
  // test's own ABI.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K,
               SECCOMP_RET_ERRNO | (static_cast<unsigned>(refused) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  // The environment is built before the fork: the child only calls what is
  // safe after a fork in a threaded process.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "NO87=", 5) != 0) env_text.emplace_back(*e);
  }
  if (getenv("KELVOR_TEST_NO87") != nullptr) env_text.emplace_back("NO87=");
  std::vector<char*> env;
  for (std::string& s : env_text) env.push_back(s.data());
  env.push_back(nullptr);

  int in = memfd_create("kelvor-stdin", MFD_CLOEXEC);
  int out = memfd_create("kelvor-stdout", MFD_CLOEXEC);
  if (in < 0 || out < 0 ||
      write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    std::abort();
  lseek(in, 0, SEEK_SET);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out, 1);
    if (chdir(folder.c_str()) != 0) _exit(127);
    if (refused != 0 && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)) {
      _exit(126);
    }
    execle(KELVOR_BINARY, "kelvor", static_cast<char*>(nullptr), env.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.out = read_all(out);
  close(in);
  close(out);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// base/start is the start folder, base/outside the folder beside it.
class Sandbox {
 public:
  Sandbox() {
    start_ = base_.path() / "start";
    outside_ = base_.path() / "outside";
    fs::create_directories(start_);
    fs::create_directories(outside_);
    std::ofstream(outside_ / "SECRET.GAM") << kSecretInput;
    std::ofstream(outside_ / "VICTIM.TXT") << kVictim;
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch_, outside_.c_str(),
                      IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_MOVED_TO);
  }
  ~Sandbox() { close(watch_); }

  const fs::path& start() const { return start_; }
  const fs::path& outside() const { return outside_; }
  void write(const std::string& name, const std::string& bytes) const {
    fs::create_directories((start_ / name).parent_path());
    std::ofstream(start_ / name, std::ios::binary) << bytes;
  }
  void link(const std::string& name, const std::string& target) const {
    fs::create_symlink(target, start_ / name);
  }

  // Whether anything in the outside folder was opened, read, written or
  // created since the last look.
  bool outside_touched() {
    bool touched = false;
    alignas(inotify_event) char buffer[4096];
    while (read(watch_, buffer, sizeof buffer) > 0) touched = true;
    return touched;
  }
  // The outside folder as it was made.  Looking opens it, so the events of
  // the look are dropped.
  void expect_outside_intact() {
    EXPECT_FALSE(outside_touched());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outside_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SECRET.GAM", "VICTIM.TXT"}));
    EXPECT_EQ(file_text(outside_ / "VICTIM.TXT"), kVictim);
    outside_touched();
  }

 private:
  StartFolder base_;
  fs::path start_, outside_;
  int watch_ = -1;
};

class StartFolderLinks : public testing::TestWithParam<int> {};

std::string refusal_name(const testing::TestParamInfo<int>& info) {
  return info.param == 0 ? "Openat2" : info.param == ENOSYS ? "Openat2Enosys" : "Openat2Eperm";
}

struct LinkCase {
  bool output;  // the name is the answer to the output question, else to the input one
  const char* typed;
  const char* lands;   // output: where the table must land below the start folder; nullptr: the
                       // opening fails
  bool opens = false;  // input: whether the opening succeeds
};

TEST_P(StartFolderLinks, TableOfLinkCases) {
  Sandbox box;
  const fs::path inside = box.start();
  box.write("DATA.GAM", kSmallInput);
  box.write("SUB/INNER.GAM", kSmallInput);
  box.write("SUB/RESULT.TXT", "old");
  box.write("mixed/inner.gam", kSmallInput);
  box.link("FILE.GAM", "DATA.GAM");
  box.link("DIRLINK", "SUB");
  box.link("CASELINK", "mixed");
  box.link("lnk.gam", "mixed/inner.gam");
  box.link("INUP.GAM", "SUB/../DATA.GAM");
  box.link("EVIL.GAM", (box.outside() / "SECRET.GAM").string());
  box.link("ABSIN.GAM", (inside / "DATA.GAM").string());
  box.link("UP.GAM", "../outside/SECRET.GAM");
  box.link("MIDUP", "../outside");
  box.link("SUB/DEEP", "../../outside");
  box.link("DANGLE.GAM", "NOWHERE.GAM");
  box.link("LOOP.GAM", "LOOP.GAM");
  box.link("OUT", (box.outside() / "VICTIM.TXT").string());
  box.link("UPOUT.TXT", "../outside/VICTIM.TXT");
  box.link("RESULT.TXT", "SUB/RESULT.TXT");

  const LinkCase cases[] = {
      // Links that stay inside.
      {false, "file", nullptr, true},
      {false, "dirlink\\inner", nullptr, true},
      {false, "caselink\\INNER", nullptr, true},  // case-blind name in a linked folder
      {false, "lnk", nullptr, true},              // case-blind name of a link
      {false, "inup", nullptr, true},
      {true, "result.txt", "SUB/RESULT.TXT"},
      {true, "dirlink\\new.txt", "SUB/NEW.TXT"},
      {true, "caselink\\made.txt", "mixed/MADE.TXT"},
      // Links that lead out, absolute or climbing, last or in the middle.
      {false, "evil", nullptr, false},
      {false, "absin", nullptr, false},  // absolute, even back inside
      {false, "up", nullptr, false},
      {false, "midup\\secret", nullptr, false},
      {false, "sub\\deep\\secret", nullptr, false},
      {true, "out", nullptr},
      {true, "upout.txt", nullptr},
      {true, "midup\\victim.txt", nullptr},
      {true, "midup\\new.txt", nullptr},
      {true, "sub\\deep\\new.txt", nullptr},
      // Links that lead nowhere.
      {false, "dangle", nullptr, false},
      {false, "loop", nullptr, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.typed);
    if (!c.output) {
      RunResult r = run_kelvor(inside, std::string(c.typed) + "\r\nRES.TXT\r\n\r\n", GetParam());
      EXPECT_EQ(r.exit_code, 0);
      if (c.opens) {
        EXPECT_EQ(r.out, kStart + ask_input(c.typed) + ask_output("RES.TXT") + kEnd);
        EXPECT_EQ(file_text(inside / "RES.TXT"), kSmallTable);
      } else {
        EXPECT_NE(r.out.find("Unable to open the input file "), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(inside / "RES.TXT"));
      }
      fs::remove(inside / "RES.TXT");
    } else {
      RunResult r = run_kelvor(inside, "data\r\n" + std::string(c.typed) + "\r\n\r\n", GetParam());
      EXPECT_EQ(r.exit_code, 0);
      if (c.lands != nullptr) {
        EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output(c.typed) + kEnd);
        EXPECT_EQ(file_text(inside / c.lands), kSmallTable);
      } else {
        EXPECT_NE(r.out.find("Unable to open the output file "), std::string::npos) << r.out;
      }
    }
    box.expect_outside_intact();
  }
}

// A thread keeps exchanging the folder SUB with a link to the outside
// folder while kelvor reads SUB\DATA.GAM and writes SUB\OUT.TXT again and
// again.  Each run sees either folder or fails; none ever reaches outside.
TEST_P(StartFolderLinks, AFolderSwappedForALinkMeanwhile) {
  Sandbox box;
  box.write("SUB/DATA.GAM", kSmallInput);
  fs::copy_file(box.outside() / "SECRET.GAM", box.outside() / "DATA.GAM");
  box.link("SWAP", "../outside");
  box.outside_touched();
  int folder = open((box.start() / "SUB").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load())
      renameat2(AT_FDCWD, (box.start() / "SUB").c_str(), AT_FDCWD, (box.start() / "SWAP").c_str(),
                RENAME_EXCHANGE);
  });
  int tables = 0;
  for (int i = 0; i < 150; ++i) {
    RunResult r = run_kelvor(box.start(), "sub\\data\r\nsub\\out.txt\r\n\r\n\r\n", GetParam());
    EXPECT_EQ(r.exit_code, 0);
    if (box.outside_touched()) ADD_FAILURE() << "run " << i << " reached the outside folder";
    // The table lands in the folder, whichever of its two names it has now,
    // and an opening that failed left nothing there.
    int table = openat(folder, "OUT.TXT", O_RDONLY | O_CLOEXEC);
    if (table >= 0) {
      std::string bytes = read_all(table);
      EXPECT_EQ(bytes, kSmallTable) << "run " << i;
      close(table);
      unlinkat(folder, "OUT.TXT", 0);
      ++tables;
    }
    box.outside_touched();
  }
  stop = true;
  swapper.join();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(box.outside())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DATA.GAM", "SECRET.GAM", "VICTIM.TXT"}));
  EXPECT_EQ(file_text(box.outside() / "VICTIM.TXT"), kVictim);
  close(folder);
  RecordProperty("tables", tables);
}

// openat2 gives up with EAGAIN on a path with ".." when a rename anywhere on
// the system may have raced it; that is no reason to refuse the file.
TEST_P(StartFolderLinks, RenamesElsewhereDoNotFailALinkWithDotDot) {
  Sandbox box;
  box.write("DATA.GAM", kSmallInput);
  box.write("SUB/X", "");
  box.link("INUP.GAM", "SUB/../DATA.GAM");
  fs::path elsewhere = box.outside().parent_path() / "busy";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "A") << "";
  std::atomic<bool> stop{false};
  std::thread renamer([&] {
    while (!stop.load()) {
      rename((elsewhere / "A").c_str(), (elsewhere / "B").c_str());
      rename((elsewhere / "B").c_str(), (elsewhere / "A").c_str());
    }
  });
  int failed = 0;
  for (int i = 0; i < 100; ++i) {
    RunResult r = run_kelvor(box.start(), "inup\r\nres.txt\r\n\r\n", GetParam());
    if (r.out != kStart + ask_input("inup") + ask_output("res.txt") + kEnd) ++failed;
  }
  stop = true;
  renamer.join();
  EXPECT_EQ(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, StartFolderLinks, testing::Values(0, ENOSYS, EPERM),
                         refusal_name);

}  // namespace
}  // namespace kelvor::test
