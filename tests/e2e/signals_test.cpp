// Signals from outside: SIGTERM, SIGHUP and SIGQUIT end kelvor by the same
// signal, with every table line it has made in the file and the terminal as
// it was; SIGINT changes nothing.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "e2e/background_run.h"
#include "e2e/run_kelvor.h"
#include "e2e/tmux_session.h"

namespace kelvor::test {
namespace {

// Records "i 0 0" for i from `first` on, and their lines "i,50,0".
std::string records(int first, int count) {
  std::string in;
  for (int i = first; i < first + count; ++i) in += std::to_string(i) + " 0 0\r\n";
  return in;
}
std::string lines(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) out += std::to_string(i) + ",50,0\r\n";
  return out;
}

int unread_bytes(int fifo) {
  int n = -1;
  ioctl(fifo, FIONREAD, &n);
  return n;
}

std::string signal_name(const testing::TestParamInfo<int>& info) {
  const char* name = sigabbrev_np(info.param);
  return name != nullptr ? name : "RT" + std::to_string(info.param - SIGRTMIN);
}

// ---------------------------------------------------------------------------
// In the middle of a conversion.  The input is a FIFO fed by the test, so the
// signal comes at a known point: kelvor has converted every record sent so far
// and waits for more.  Those lines are still in the output buffer (fewer than
// 512 bytes, nothing on disk yet), and the signal must get them to the file.

class ConversionFromAFifo : public testing::Test {
 protected:
  void SetUp() override {
    fifo_ = dir_.path() / "IN.GAM";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    // a writer before kelvor opens, without waiting
    writer_ = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer_, 0);
    run_.emplace(dir_, "in\r\nout\r\n", child_setup());
  }
  virtual ChildSetup child_setup() const { return {}; }
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
  }
  // Sends the bytes and waits until kelvor has taken them all and sleeps in
  // its next read.
  void feed(const std::string& bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(wait_until([&] {
      return holds_open(run_->pid(), fifo_) && unread_bytes(writer_) == 0 &&
             process_state(run_->pid()) == 'S';
    }));
  }
  // The signal between two parts of the records: the run goes on to its
  // normal end, and the table is whole.
  void expect_the_signal_changes_nothing(int signal) {
    feed("50\r\n" + records(1, 10));
    ASSERT_EQ(kill(run_->pid(), signal), 0);
    feed(records(11, 10));
    close(writer_);
    writer_ = -1;
    RunResult r = run_->wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, kStart + ask_input("in") + ask_output("out") + kEnd);
    EXPECT_EQ(dir_.read("OUT"), kHeading + lines(1, 20));
  }
  StartFolder dir_;
  std::filesystem::path fifo_;
  int writer_ = -1;
  std::optional<Background> run_;
};

class TerminationDuringAConversion : public ConversionFromAFifo,
                                     public testing::WithParamInterface<int> {};

TEST_P(TerminationDuringAConversion, EveryLineMadeSoFarReachesTheFile) {
  feed("50\r\n" + records(1, 10));
  ASSERT_EQ(dir_.read("OUT"), "");
  ASSERT_EQ(kill(run_->pid(), GetParam()), 0);
  RunResult r = run_->wait();
  EXPECT_EQ(r.signal, GetParam());
  EXPECT_EQ(r.out, kStart + ask_input("in") + ask_output("out"));
  EXPECT_EQ(dir_.read("OUT"), kHeading + lines(1, 10));
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"IN.GAM", "OUT"}));  // no core file
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationDuringAConversion,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU,
                                         SIGRTMIN),
                         signal_name);

TEST_F(ConversionFromAFifo, SigintChangesNothing) { expect_the_signal_changes_nothing(SIGINT); }

// A terminating signal that kelvor inherits as ignored (nohup, the job of a
// shell without job control, a parent's choice) stays ignored: it changes
// nothing, and the table is whole.
struct Ignored {
  int signal;
  bool nohup;
};

void PrintTo(const Ignored& i, std::ostream* os) {
  *os << sigabbrev_np(i.signal) << (i.nohup ? " under nohup" : " ignored by the parent");
}

class IgnoredByTheParent : public ConversionFromAFifo, public testing::WithParamInterface<Ignored> {
 protected:
  ChildSetup child_setup() const override {
    if (GetParam().nohup) return {.through_nohup = true};
    return {.ignored_signals = {GetParam().signal}};
  }
};

TEST_P(IgnoredByTheParent, TheSignalChangesNothing) {
  expect_the_signal_changes_nothing(GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredByTheParent,
                         testing::Values(Ignored{SIGHUP, true}, Ignored{SIGHUP, false},
                                         Ignored{SIGQUIT, false}, Ignored{SIGTERM, false},
                                         Ignored{SIGUSR1, false}),
                         [](const testing::TestParamInfo<Ignored>& info) {
                           return std::string(info.param.nohup ? "Nohup" : "") +
                                  sigabbrev_np(info.param.signal);
                         });

// Answers through a pipe, read a byte at a time: at the first question
// nothing has changed yet that a handler would put back, and a signal's own
// action is the one kelvor takes.
class AtTheFirstQuestionOnAPipe : public testing::Test {
 protected:
  void SetUp() override {
    run_.emplace(dir_, "", ChildSetup{.answers_through_a_pipe = true});
    ASSERT_TRUE(wait_until([&] {
      return run_->output().ends_with(kInputQuestion) && process_state(run_->pid()) == 'S';
    }));
  }
  StartFolder dir_;
  std::optional<Background> run_;
};

TEST_F(AtTheFirstQuestionOnAPipe, ATerminationSignalEndsKelvorByItself) {
  ASSERT_EQ(kill(run_->pid(), SIGUSR1), 0);
  const RunResult r = run_->wait();
  EXPECT_EQ(r.signal, SIGUSR1);
  EXPECT_EQ(r.out, kStart + kInputQuestion);
}

// SIGSTOP, which stops the process wherever it runs (a SIGTSTP is dropped in
// a process group that no shell looks after, as a test's may be).
TEST_F(AtTheFirstQuestionOnAPipe, StoppedAndContinuedItTakesTheAnswer) {
  ASSERT_EQ(kill(run_->pid(), SIGSTOP), 0);
  ASSERT_TRUE(wait_until([&] { return process_state(run_->pid()) == 'T'; }));
  ASSERT_EQ(kill(run_->pid(), SIGCONT), 0);
  ASSERT_EQ(::write(run_->answers_writer(), "\r", 1), 1);
  const RunResult r = run_->wait();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kStart + ask_input("") + kEnd);
}

// A long conversion from a plain file, signalled once its first blocks are on
// disk: the table is cut short, and what is there is the table's beginning.
// A line is cut only where the signal came as a full block went out, with
// nothing after it in the buffer; otherwise the file ends with a whole line.
TEST(LongConversion, ASignalLeavesTheBeginningOfTheTable) {
  constexpr int kRecords = 2000000;
  StartFolder dir;
  dir.write("IN.GAM", "50\r\n" + records(1, kRecords));
  const std::string full = kHeading + lines(1, kRecords);
  Background run(dir, "in\r\nout\r\n");
  std::error_code ec;
  ASSERT_TRUE(wait_until(
      [&] { return std::filesystem::file_size(dir.path() / "OUT", ec) >= 4096 && !ec; }));
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  RunResult r = run.wait();
  EXPECT_EQ(r.signal, SIGTERM);
  std::string table = dir.read("OUT");
  ASSERT_GE(table.size(), 4096u);
  ASSERT_LT(table.size(), full.size());
  EXPECT_EQ(full.compare(0, table.size(), table), 0)
      << "the file is not the beginning of the table";
  EXPECT_TRUE(table.ends_with("\r\n") || table.size() % 512 == 0) << table.size();
}

// ---------------------------------------------------------------------------
// While a write waits.  The table goes to a FIFO whose reader never reads:
// once the pipe is full kelvor waits in its write, and a termination signal
// must end it there, without waiting again while the channels are closed.

struct BlockedWrite {
  int signal;
  const char* threads;  // KELVOR_THREADS; empty: as many as the machine gives
};

void PrintTo(const BlockedWrite& b, std::ostream* os) {
  *os << sigabbrev_np(b.signal) << " with KELVOR_THREADS=" << (*b.threads ? b.threads : "(unset)");
}

class TerminationWhileAWriteWaits : public testing::TestWithParam<BlockedWrite> {};

TEST_P(TerminationWhileAWriteWaits, EndsByTheSignal) {
  constexpr int kRecords = 20000;  // a table of about 250 KB, several pipes full
  StartFolder dir;
  dir.write("IN.GAM", "50\r\n" + records(1, kRecords));
  ASSERT_EQ(mkfifo((dir.path() / "OUT").c_str(), 0600), 0);
  int reader = open((dir.path() / "OUT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Background run(dir, "in\r\nout\r\n", {.threads = GetParam().threads});
  // The pipe is full and kelvor waits.
  ASSERT_TRUE(
      wait_until([&] { return unread_bytes(reader) >= 65536 && process_state(run.pid()) == 'S'; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(process_state(run.pid()), 'S');
  ASSERT_EQ(kill(run.pid(), GetParam().signal), 0);
  RunResult r = run.wait(20);
  EXPECT_EQ(r.signal, GetParam().signal);
  EXPECT_EQ(r.out, kStart + ask_input("in") + ask_output("out"));
  // What the pipe holds is the table's beginning.
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  close(reader);
  const std::string full = kHeading + lines(1, kRecords);
  ASSERT_GE(got.size(), 65536u);
  EXPECT_EQ(full.compare(0, got.size(), got), 0)
      << "the pipe does not hold the beginning of the table";
}

std::string blocked_write_name(const testing::TestParamInfo<BlockedWrite>& info) {
  return std::string(sigabbrev_np(info.param.signal)) +
         (*info.param.threads ? "_OneThread" : "_Threads");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationWhileAWriteWaits,
                         testing::Values(BlockedWrite{SIGTERM, "1"}, BlockedWrite{SIGHUP, "1"},
                                         BlockedWrite{SIGTERM, ""}, BlockedWrite{SIGHUP, ""}),
                         blocked_write_name);

// ---------------------------------------------------------------------------
// On a slow disk: a shim makes each write of the table wait 200 ms first.  A
// termination signal ends the run once the write under way is made, at every
// thread count: the writes queued behind it are not made, and the file holds
// the table's first blocks (one thread also writes the lines it has made
// since, at the closing, in one write).

class TerminationWithSlowWrites : public testing::TestWithParam<const char*> {};

TEST_P(TerminationWithSlowWrites, WaitsForNoQueuedWrite) {
  constexpr int kRecords = 60000;  // a table of some 1,300 blocks
  StartFolder dir, scratch;
  dir.write("IN.GAM", "50\r\n" + records(1, kRecords));
  const std::filesystem::path count = scratch.path() / "writes";
  const auto writes = [&] {
    std::uint64_t n = 0;
    std::ifstream f(count, std::ios::binary);
    f.read(reinterpret_cast<char*>(&n), sizeof n);
    return n;
  };
  // A sanitizer's runtime lets the shim come first.
  const char* asan = getenv("ASAN_OPTIONS");
  Background run(dir, "in\r\nout\r\n",
                 {.threads = GetParam(),
                  .environment = {{"LD_PRELOAD", KELVOR_SLOW_WRITE_SHIM},
                                  {"KELVOR_SLOW_WRITE_MS", "200"},
                                  {"KELVOR_WRITE_COUNT", count.string()},
                                  {"ASAN_OPTIONS", std::string(asan == nullptr ? "" : asan) +
                                                       ":verify_asan_link_order=0"}}});
  ASSERT_TRUE(wait_until([&] { return writes() >= 3; }));
  const std::uint64_t before = writes();
  ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
  const RunResult r = run.wait();
  const std::uint64_t after = writes();
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_LE(after - before, 2u) << "writes begun after the signal, of " << after
                                << ": only the one under way and the close's";
  const std::string table = dir.read("OUT");
  const std::string full = kHeading + lines(1, kRecords);
  ASSERT_GE(table.size(), 2 * 512u);
  EXPECT_EQ(full.compare(0, table.size(), table), 0) << "the file is not the table's beginning";
  if (std::string(GetParam()) != "1") {
    EXPECT_EQ(table.size() % 512, 0u) << "a block cut short";
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, TerminationWithSlowWrites, testing::Values("1", "2", "4", "8"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) + "Threads";
                         });

// ---------------------------------------------------------------------------
// At a question in a terminal, where the keyboard is in raw mode.

// kelvor's process: the child of the pane's shell.
pid_t kelvor_in(const TmuxSession& t) {
  std::string shell = t.tmux("display-message -p -t k '#{pane_pid}'");
  pid_t parent = std::atoi(shell.c_str());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_proc_file(entry.path() / "stat");
    std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == "kelvor")
      return std::atoi(name.c_str());
  }
  return -1;
}

class InATerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    dir_.write("DATA.GAM", "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n");
  }
  // Starts kelvor and brings it to the output question, waiting for a key.
  pid_t at_the_output_question(const TmuxSession& t) {
    EXPECT_TRUE(t.wait_for(kInputQuestion));
    t.answer("data");
    EXPECT_TRUE(t.wait_for(kOutputQuestion));
    pid_t pid = kelvor_in(t);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(wait_until([&] { return process_state(pid) == 'S'; }));
    return pid;
  }
  StartFolder dir_;
};

class TerminationAtAQuestion : public InATerminal, public testing::WithParamInterface<int> {};

TEST_P(TerminationAtAQuestion, PutsTheTerminalBack) {
  TmuxSession t(dir_, "ulimit -c 0;");
  pid_t pid = at_the_output_question(t);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  ASSERT_TRUE(t.wait_for("[exit " + std::to_string(128 + GetParam()) + "]")) << t.screen();
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
  EXPECT_EQ(dir_.read("DATA.GAM"), "50\r\n14,0.5,0\r\n14.1,0.5,90\r\n");
  EXPECT_FALSE(dir_.exists("OUT"));
}

// The handlers are installed as the first question takes the keyboard: a
// signal there finds them.
TEST_F(InATerminal, TerminationAtTheFirstQuestionPutsTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TmuxSession t(dir_, "ulimit -c 0;");
    ASSERT_TRUE(t.wait_for(kInputQuestion));
    const pid_t pid = kelvor_in(t);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'S'; }));
    ASSERT_EQ(kill(pid, signal), 0);
    ASSERT_TRUE(t.wait_for("[exit " + std::to_string(128 + signal) + "]")) << t.screen();
    EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after")) << "signal " << signal;
  }
}

// Every signal whose default action ends the process.
INSTANTIATE_TEST_SUITE_P(Signals, TerminationAtAQuestion,
                         testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                         SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT,
                                         SIGRTMIN, SIGRTMAX),
                         signal_name);

// Job control in an interactive shell: stopped at a question, by SIGSTOP or
// by a SIGTSTP from another shell, and brought back with fg, kelvor makes the
// terminal raw again and takes the answer typed then.
class JobControl : public InATerminal, public testing::WithParamInterface<int> {};

TEST_P(JobControl, StoppedAtAQuestionAndBroughtBack) {
  TmuxSession t(dir_, TmuxSession::InteractiveShell{});
  ASSERT_TRUE(t.wait_for("$"));
  t.answer("stty -g > stty.before; " + std::string(KELVOR_BINARY));
  pid_t pid = at_the_output_question(t);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  ASSERT_TRUE(t.wait_for("Stopped")) << t.screen();
  ASSERT_EQ(process_state(pid), 'T');
  t.answer("fg");
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'S' && t.raw(); }, 5)) << t.stty();
  t.answer("out");
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 0; }, 10)) << t.screen();
  t.answer("s=$?; stty -g > stty.after; echo \"[exit $s]\"");
  ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
  EXPECT_EQ(dir_.read("OUT"), kHeading + "14,150,0\r\n14.1,29.99998,39.99998\r\n");
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

INSTANTIATE_TEST_SUITE_P(Signals, JobControl, testing::Values(SIGSTOP, SIGTSTP), signal_name);

// The pause after a fatal report reads a key in raw mode too; the table was
// closed before it.
TEST_F(InATerminal, TerminationDuringThePause) {
  dir_.write("SHORT.GAM", "50\r\n14,0.5,0\r\n14.1");
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInputQuestion));
  t.answer("short");
  ASSERT_TRUE(t.wait_for(kOutputQuestion));
  t.answer("out");
  ASSERT_TRUE(t.wait_for("Hit any key to return to system"));
  pid_t pid = kelvor_in(t);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'S'; }));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(t.wait_for("[exit 143]")) << t.screen();
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
  EXPECT_EQ(dir_.read("OUT"), kHeading + "14,150,0\r\n");
}

TEST_F(InATerminal, SigintAtAQuestionChangesNothing) {
  TmuxSession t(dir_);
  pid_t pid = at_the_output_question(t);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  t.answer("out");
  ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
  EXPECT_EQ(t.transcript(), "\n\n" + kInputQuestion + "data\n" + kOutputQuestion + "out\n\n\n");
  EXPECT_EQ(dir_.read("OUT"), kHeading + "14,150,0\r\n14.1,29.99998,39.99998\r\n");
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

}  // namespace
}  // namespace kelvor::test
