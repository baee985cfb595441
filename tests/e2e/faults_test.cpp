// Faults of a real system, end to end: a read-only file system under the
// output, a directory or a FIFO as the input, too few file handles, the
// reserved names NUL and CON, devices that take no more bytes, and an input
// file beyond 2 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "e2e/background_run.h"
#include "e2e/own_mounts.h"
#include "e2e/run_kelvor.h"
#include "e2e/tmux_session.h"

namespace kelvor::test {
namespace {

int unread_bytes(int fifo) {
  int n = -1;
  ioctl(fifo, FIONREAD, &n);
  return n;
}

// ---------------------------------------------------------------------------
// A read-only file system as the output's folder: EROFS is a write-protected
// medium, "Permission denied" under the trap, so the question comes again.
// The tmpfs is mounted in the test's own mount namespace.

class ReadOnlyFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* why = enter_own_mount_namespace()) GTEST_SKIP() << why;
    mount_point_ = dir_.path() / "RO";
    std::filesystem::create_directory(mount_point_);
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs";
    }
    mounted_ = true;
    dir_.write("RO/DATA.GAM", kSmallInput);
    dir_.write("RO/OLD.TXT", "old");
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") != 0) {
      GTEST_SKIP() << "cannot remount the tmpfs read-only";
    }
  }
  void TearDown() override {
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }
  StartFolder dir_;
  std::filesystem::path mount_point_;
  bool mounted_ = false;
};

TEST_F(ReadOnlyFolder, ReadingWorksCreatingAndReplacingAreRefused) {
  RunResult r = dir_.run("ro\\data\r\nro\\out\r\nro/old.txt\r\nout\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("ro\\data") + ask_output("ro\\out") +
                       output_failure("RO\\OUT") + ask_output("ro/old.txt") +
                       output_failure("RO/OLD.TXT") + ask_output("out") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir_.read("OUT"), kSmallTable);
  EXPECT_EQ(dir_.read("RO/OLD.TXT"), "old");
  EXPECT_FALSE(dir_.exists("RO/OUT"));
}

// ---------------------------------------------------------------------------
// Inputs that are not plain files.

TEST(InputFaults, ADirectoryIsRefusedAndAskedAgain) {
  StartFolder dir;
  std::filesystem::create_directory(dir.path() / "dir.gam");
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("dir\r\ndata\r\nout\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("dir") + input_failure("DIR.GAM") + ask_input("data") +
                       ask_output("out") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
}

// Without a writer the opening must not wait for one: the FIFO reads as an
// empty file.
TEST(InputFaults, AFifoWithoutAWriterIsAnEmptyFile) {
  StartFolder dir;
  ASSERT_EQ(mkfifo((dir.path() / "FIFO.GAM").c_str(), 0600), 0);
  Background run(dir, "fifo\r\nout\r\n");
  RunResult r = run.wait();
  EXPECT_EQ(r.out.substr(0, r.out.rfind("1A4E:")),
            kStart + ask_input("fifo") + ask_output("out") + report("Input past end of file"));
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(dir.read("OUT"), kHeading);
}

// With a writer, reading waits for its bytes: the data come in two parts, each
// while kelvor waits on an empty FIFO, and the writer's close is the end.
TEST(InputFaults, AFifoWithAWriterIsReadToItsClose) {
  StartFolder dir;
  std::filesystem::path fifo = dir.path() / "FIFO.GAM";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Read and write, so that this open does not wait and a writer is there
  // before kelvor opens.
  int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  Background run(dir, "fifo\r\nout\r\n");
  auto waiting_on_empty_fifo = [&] {
    return holds_open(run.pid(), fifo) && unread_bytes(writer) == 0 &&
           process_state(run.pid()) == 'S';
  };
  for (std::string part : {kSmallInput.substr(0, 12), kSmallInput.substr(12)}) {
    ASSERT_TRUE(wait_until(waiting_on_empty_fifo));
    ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  }
  ASSERT_TRUE(wait_until(waiting_on_empty_fifo));
  close(writer);
  RunResult r = run.wait();
  EXPECT_EQ(r.out, kStart + ask_input("fifo") + ask_output("out") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
}

// ---------------------------------------------------------------------------
// Too many open files.  kelvor holds the three standard handles, one for its
// start folder and one per open channel, and needs one more for a moment to
// look a name up in its folder.

TEST(HandleLimit, TooFewHandlesFailTheOpeningsUnderTheTrap) {
  // The smallest limit that lets the whole run through (the program's own
  // handles differ between builds); one less fails the output opening, two
  // less the input opening.
  auto run_with = [](long limit, const std::string& answers, RunResult& r, bool& table) {
    StartFolder dir;
    dir.write("DATA.GAM", kSmallInput);
    Background run(dir, answers, {.open_files = limit});
    r = run.wait();
    table = dir.exists("OUT") && dir.read("OUT") == kSmallTable;
  };
  long enough = 0;
  RunResult r;
  bool table = false;
  for (long limit = 3; limit < 40 && enough == 0; ++limit) {
    run_with(limit, "data\r\nout\r\n\r\n\r\n", r, table);
    if (table) enough = limit;
  }
  ASSERT_GT(enough, 4);
  run_with(enough, "data\r\nout\r\n", r, table);
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("out") + kEnd);
  run_with(enough - 1, "data\r\nout\r\n\r\n", r, table);
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("out") + output_failure("OUT") +
                       ask_output("") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  run_with(enough - 2, "data\r\n\r\n", r, table);
  EXPECT_EQ(r.out, kStart + ask_input("data") + input_failure("DATA.GAM") + ask_input("") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
}

// ---------------------------------------------------------------------------
// NUL and CON, the devices behind reserved last components.

TEST(ReservedNames, NulTakesTheTableAndGivesNothing) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  std::filesystem::create_directory(dir.path() / "sub");
  for (std::string name : {"nul", "NUL.TXT", "sub\\Nul.gam"}) {
    RunResult r = dir.run("data\r\n" + name + "\r\n");
    EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output(name) + kEnd) << name;
    EXPECT_EQ(r.exit_code, 0) << name;
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DATA.GAM", "sub"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sub"));
  // The folders before it must exist, as for a file.
  RunResult r = dir.run("data\r\nnosuch\\nul\r\n\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("nosuch\\nul") +
                       output_failure("NOSUCH\\NUL") + ask_output("") + kEnd);
  // As input, NUL is a file that ends at once.
  r = dir.run("nul\r\nout\r\n");
  EXPECT_NE(r.out.find(ask_output("out") + report("Input past end of file")), std::string::npos)
      << r.out;
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(dir.read("OUT"), kHeading);
}

// CON is the controlling terminal: without one it is a unit that does not
// exist, and the question comes again.
TEST(ReservedNames, ConWithoutATerminalIsRefused) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  Background run(dir, "data\r\ncon\r\ncon.txt\r\nout\r\n", {.new_session = true});
  RunResult r = run.wait();
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("con") + output_failure("CON") +
                       ask_output("con.txt") + output_failure("CON.TXT") + ask_output("out") +
                       kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
}

TEST(ReservedNames, ConInATerminalShowsTheTableAndPutsTheTerminalBack) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  TmuxSession t(dir);
  ASSERT_TRUE(t.wait_for(kInputQuestion));
  t.answer("data");
  ASSERT_TRUE(t.wait_for(kOutputQuestion));
  t.answer("Con");
  ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
  std::string screen = t.screen();
  EXPECT_EQ(
      screen.substr(0, screen.find("[exit")),
      "\n\n" + kInputQuestion + "data\n" + kOutputQuestion +
          "Con\n\"Freq MHz\",\"R ohms\",\"X ohms\"\n\n14,150,0\n14.1,29.99998,39.99998\n\n\n");
  EXPECT_EQ(dir.read("stty.before"), dir.read("stty.after"));
  EXPECT_FALSE(dir.exists("CON"));
}

// ---------------------------------------------------------------------------
// A serial port and a printer that report "no space", as /dev/full does on
// every write: a device failure, "Device I/O error", never a file's error.
// In a mount namespace of the test's own, /dev is a fresh tmpfs holding the
// few nodes a run needs, and /dev/full is bound over /dev/ttyS0 and
// /dev/lp0, whether the machine has them or not.  The machine's /dev is not
// touched.

class FullDevices : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* why = enter_own_mount_namespace()) GTEST_SKIP() << why;
    // The machine's /dev, still reachable through this handle once covered.
    int old_dev = open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(old_dev, 0);
    if (mount("tmpfs", "/dev", "tmpfs", 0, "size=64k,mode=755") != 0) {
      close(old_dev);
      GTEST_SKIP() << "cannot mount a tmpfs over /dev";
    }
    mounted_ = true;
    const std::string old = "/proc/self/fd/" + std::to_string(old_dev) + "/";
    auto bind = [&](const std::string& source, const std::string& node) {
      int fd = open(("/dev/" + node).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << node;
      close(fd);
      ASSERT_EQ(mount((old + source).c_str(), ("/dev/" + node).c_str(), nullptr, MS_BIND, nullptr),
                0)
          << node;
    };
    for (const char* node : {"null", "zero", "full", "tty", "random", "urandom"}) bind(node, node);
    bind("full", "ttyS0");
    bind("full", "lp0");
    close(old_dev);
  }
  void TearDown() override {
    if (mounted_) umount2("/dev", MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_F(FullDevices, NoSpaceOnASerialPortOrAPrinterIsADeviceIoError) {
  for (std::string device : {"com1:", "LPT1:", "lpt1:bin"}) {
    StartFolder dir;
    dir.write("DATA.GAM", kSmallInput);
    RunResult r = dir.run("data\r\n" + device + "\r\n");
    std::string expected =
        kStart + ask_input("data") + ask_output(device) + report("Device I/O error");
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << device;
    EXPECT_EQ(r.out.size(), expected.size() + 11) << device;
    EXPECT_EQ(r.exit_code, 255) << device;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"DATA.GAM"}) << device;
  }
}

// ---------------------------------------------------------------------------
// An input file beyond 2 GiB, read in constant memory.  A sparse file: three
// records, their fields spread over long runs of zero bytes (ignored inside a
// field), the second record's magnitude across the 2 GiB mark.  Opt-in, since
// it takes about 5 s a GiB: KELVOR_TEST_BIG_INPUT_GIB=3 (a size beyond the
// machine's memory shows that nothing of the file is kept).

TEST(LargeInput, BeyondTwoGibInConstantMemory) {
  const char* requested = getenv("KELVOR_TEST_BIG_INPUT_GIB");
  if (requested == nullptr) {
    GTEST_SKIP() << "opt-in: set KELVOR_TEST_BIG_INPUT_GIB=3 (GiB, at least 2.25) to read a sparse "
                    "input that size";
  }
  constexpr off_t kGib = off_t{1} << 30;
  const double gib = std::max(2.25, std::atof(requested));
  const off_t size = static_cast<off_t>(gib * static_cast<double>(kGib));
  StartFolder dir;
  struct statvfs fs {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &fs), 0);
  if (static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) <
      static_cast<double>(size + kGib)) {
    GTEST_SKIP() << "not enough free space for a " << gib << " GiB file";
  }
  {
    int fd = open((dir.path() / "BIG.GAM").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto put = [&](const std::string& bytes, off_t at) {
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    };
    put("50\r\n1,0.5,0\r\n2", 0);
    put(",0.5,90\r\n3", (off_t{1} << 31) - 3);
    const std::string tail = ",0.5,180\r\n";
    put(tail, size - static_cast<off_t>(tail.size()));
    close(fd);
  }
  Background run(dir, "big\r\nout\r\n");
  RunResult r = run.wait(60 + static_cast<int>(20 * gib));
  EXPECT_EQ(r.out, kStart + ask_input("big") + ask_output("out") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("OUT"),
            kHeading + "1,150,0\r\n2,29.99998,39.99998\r\n3,16.66667,-2.843368E-05\r\n");
  EXPECT_LT(run.max_rss_kib(), 64 * 1024) << "peak resident memory in KiB";
}

}  // namespace
}  // namespace kelvor::test
