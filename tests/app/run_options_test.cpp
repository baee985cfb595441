// The threads of a run and its reading ahead, as the processors that the run
// may use decide them: the run's own affinity is narrowed for each case.
#include <gtest/gtest.h>
#include <sched.h>

#include "app/run_options.h"

namespace kelvor {
namespace {

class Processors : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0); }
  void TearDown() override { sched_setaffinity(0, sizeof saved_, &saved_); }

  // Narrows the run to the first n processors it may use; false if it has fewer.
  bool use(int n) {
    cpu_set_t set;
    CPU_ZERO(&set);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
      if (!CPU_ISSET(cpu, &saved_)) continue;
      CPU_SET(cpu, &set);
      ++taken;
    }
    return taken == n && sched_setaffinity(0, sizeof set, &set) == 0;
  }

  cpu_set_t saved_;
};

TEST_F(Processors, DecideTheThreadsAndTheReadingAhead) {
  struct Case {
    int processors;
    unsigned threads;
    bool reads_ahead;
  };
  const Case cases[] = {{1, 1, false}, {2, 3, false}, {3, 4, true}, {4, 4, true}, {8, 4, true}};
  RunOptions options;
  options.threads = RunOptions::kThreadsByProcessors;
  options.read_ahead = true;
  for (const Case& c : cases) {
    if (!use(c.processors)) continue;  // a machine with fewer
    EXPECT_EQ(table_threads(options), c.threads) << c.processors << " processors";
    EXPECT_EQ(reads_ahead(options), c.reads_ahead) << c.processors << " processors";
  }
}

// A count of threads given is taken as it is, and so is the reading ahead.
TEST_F(Processors, GivenThreadsAreTakenAsTheyAre) {
  ASSERT_TRUE(use(1));
  RunOptions options;
  options.threads = 4;
  options.read_ahead = true;
  EXPECT_EQ(table_threads(options), 4u);
  EXPECT_TRUE(reads_ahead(options));
  options.read_ahead = false;
  EXPECT_FALSE(reads_ahead(options));
  options.threads = RunOptions::kThreadsByProcessors;
  EXPECT_FALSE(reads_ahead(options));
}

}  // namespace
}  // namespace kelvor
