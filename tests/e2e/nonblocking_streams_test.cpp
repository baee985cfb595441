// Standard input and output inherited non-blocking, as from a producer that
// set its pipe so: a pipe that has nothing yet, or no room yet, is waited on,
// never taken as the end of the input or as a failed write.  Every byte
// arrives, the report too, with the exit status of a blocking run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "e2e/run_kelvor.h"

namespace kelvor::test {
namespace {

struct Streams {
  bool input_nonblocking = false;
  bool output_nonblocking = false;
  std::vector<std::string> answers;  // written one piece at a time, with a pause before each
  int read_pause_ms = 0;             // before standard output is first read, and then between reads
};

// kelvor on two pipes of the test's own.
RunResult run_on_pipes(const StartFolder& dir, const Streams& s) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (s.input_nonblocking) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (s.output_nonblocking) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    set_arithmetic_of_the_run();
    become_kelvor();
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);  // answers that kelvor no longer reads
  std::thread feeder([&] {
    for (const std::string& piece : s.answers) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (::write(in[1], piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    close(in[1]);
  });
  RunResult r;
  char buf[4096];
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(s.read_pause_ms));
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// The answers arrive in pieces, the first a while after the question.
TEST(NonblockingStreams, InputThatHasNothingYetIsWaitedFor) {
  StartFolder dir;
  dir.write("SMALL.GAM", kSmallInput);
  const RunResult r =
      run_on_pipes(dir, {.input_nonblocking = true, .answers = {"sm", "all\r", "\nout\r\n"}});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kStart + ask_input("small") + ask_output("out") + kEnd);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
  // The input that ends within an answer is still its end.
  const RunResult cut = run_on_pipes(dir, {.input_nonblocking = true, .answers = {"small\r\nou"}});
  EXPECT_EQ(cut.exit_code, 255);
  EXPECT_TRUE(cut.out.starts_with(kStart + ask_input("small") + kOutputQuestion +
                                  report("Input past end of file")))
      << cut.out;
}

// The table goes to standard output (CONS:), a pipe whose reader is slow, and
// a record at its end ends the run with a report.
TEST(NonblockingStreams, OutputWithoutRoomYetIsWaitedFor) {
  StartFolder dir;
  std::string in = "50\r\n";
  for (int i = 1; i <= 8000; ++i)
    in += std::to_string(i) + ",0.5," + std::to_string(i % 360) + "\r\n";
  dir.write("BIG.GAM", in + "1,1,0\r\n");
  const RunResult blocking = dir.run("big\r\ncons:\r\n");
  ASSERT_EQ(blocking.exit_code, 255);
  ASSERT_GT(blocking.out.size(), 150000u);
  ASSERT_TRUE(blocking.out.find(report("Overflow")) != std::string::npos);
  const RunResult r = run_on_pipes(
      dir, {.output_nonblocking = true, .answers = {"big\r\ncons:\r\n"}, .read_pause_ms = 1});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.out.size(), blocking.out.size());
  EXPECT_TRUE(r.out == blocking.out);
}

}  // namespace
}  // namespace kelvor::test
