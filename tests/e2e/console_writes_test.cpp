// How the console's bytes reach a reader: what leads up to a question goes
// out with it in one write, so that a script or a terminal waiting for "? "
// wakes once.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_kelvor.h"

namespace kelvor::test {
namespace {

constexpr char kQuestion[] = "Input file (.GAM assumed) or <Enter> only to end program? ";

// Standard output is a pipe in packet mode, where each read takes what one
// write gave; the answers come through a pipe whose writing end the test
// keeps.
TEST(ConsoleWrites, EachStepOfTheDialogueIsOneWrite) {
  StartFolder dir;
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC | O_DIRECT), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    set_arithmetic_of_the_run();
    become_kelvor();
  }
  close(in[0]);
  close(out[1]);
  std::vector<std::string> writes;
  const auto next_write = [&] {
    char bytes[4096];
    const ssize_t n = read(out[0], bytes, sizeof bytes);
    writes.emplace_back(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  const auto answer = [&](const std::string& text) {
    ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  };
  next_write();
  answer("NONE\r");
  next_write();
  next_write();
  answer("\r");
  next_write();
  next_write();
  close(in[1]);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(status, 0);
  const std::vector<std::string> expected = {
      std::string("\r\n\r\n") + kQuestion,
      "NONE\r\n",
      std::string("\r\nUnable to open the input file NONE.GAM\r\n\r\n") + kQuestion,
      "\r\n\r\n\r\n",
      "",  // the end of the output
  };
  EXPECT_EQ(writes, expected);
}

}  // namespace
}  // namespace kelvor::test
