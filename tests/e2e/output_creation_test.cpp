// The creation of a new output file: the descriptor that creates it writes the
// table, so that a file made read-only by the user's umask still gets its
// table, and an opening that fails leaves nothing behind.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/background_run.h"

namespace kelvor::test {
namespace {

// umask 0222 in the child, as a user with that umask has it; root, who may
// write any file, first gives up that right for kelvor.
void user_with_umask_0222() {
  umask(0222);
  if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0) _exit(126);
}

TEST(OutputCreation, AFileCreatedReadOnlyGetsItsTable) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  Background run(dir, "data\r\nout\r\n\r\n", {.before_start = user_with_umask_0222});
  const RunResult r = run.wait();
  if (r.exit_code == 126) GTEST_SKIP() << "the right to write any file cannot be given up here";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("out") + kEnd);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
  struct stat st {};
  ASSERT_EQ(stat((dir.path() / "OUT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // The read-only file that is there now cannot be opened for writing: it
  // stays as it is.
  Background again(dir, "data\r\nout\r\n\r\n", {.before_start = user_with_umask_0222});
  const RunResult r2 = again.wait();
  EXPECT_EQ(r2.out, kStart + ask_input("data") + ask_output("out") + output_failure("OUT") +
                        ask_output("") + kEnd);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DATA.GAM", "OUT"}));
}

}  // namespace
}  // namespace kelvor::test
