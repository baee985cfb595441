// An interrupted cut of the old content of the output file (ftruncate fails
// with EINTR, injected by strace) is tried again like an interrupted read or
// write: the run ends normally with exactly the new table in the file.
#include <gtest/gtest.h>

#include "e2e/run_kelvor.h"

namespace kelvor::test {
namespace {

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

TEST(InterruptedTruncation, IsRetriedAndTheTableIsComplete) {
  if (!have_strace()) GTEST_SKIP() << "strace is not installed";
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  dir.write("OUT", std::string(600, 'o'));  // old content, longer than the table
  StartFolder scratch;
  scratch.write("answers", "data\r\nout\r\n");
  const std::string s = scratch.path().string() + "/";
  const std::string no87 =
      getenv("KELVOR_TEST_NO87") != nullptr ? "export NO87=; " : "unset NO87; ";
  // Every ftruncate fails with EINTR twice before it is let through.  A
  // sanitizer build's leak check does not work under strace.
  const std::string command =
      "cd '" + dir.path().string() + "' && " + no87 +
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o /dev/null -e trace=ftruncate "
      "-e inject=ftruncate:error=EINTR:when=1..2 '" +
      KELVOR_BINARY + "' < '" + s + "answers' > '" + s + "out'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(scratch.read("out"), kStart + ask_input("data") + ask_output("out") + kEnd);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
}

}  // namespace
}  // namespace kelvor::test
