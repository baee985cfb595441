// Running out of memory, end to end: wherever an allocation fails, the run
// still ends in one of its ends.  Either the failure costs nothing the user
// sees (a helper thread that cannot be had: the run does the work itself, with
// the same table), or the program ends with the fatal report of "Out of
// memory" (or of the error under way), every channel closed, the table file
// holding the whole lines written before, and exit code 255; never an abort.
//
// Failures are made by a shim preloaded into kelvor that fails the n-th
// allocation once, or every allocation from the n-th on, and by limits of the
// address space (ulimit -v).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/run_kelvor.h"
#include "e2e/tmux_session.h"

namespace kelvor::test {
namespace {

const std::string kAnswers = "data\r\nout\r\n";
const std::string kOldContent = "the old content of OUT, which a table replaces\r\n";

bool shim_usable() {
#ifdef KELVOR_SANITIZED
  return false;
#else
  return true;
#endif
}

// Enough records that the table takes many 512-byte blocks and the helper
// threads several batches.
std::string data_file() {
  std::string in = "50\r\n";
  for (int i = 0; i < 3000; ++i) {
    in += std::to_string(1 + i % 977) + "." + std::to_string(i % 10) + ", 0." +
          std::to_string(i % 9 + 1) + ", " + std::to_string(i % 360) + "\r\n";
  }
  return in;
}

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (!shim_usable())
      GTEST_SKIP() << "an allocation shim cannot be preloaded under the sanitizers";
    dir_.write("DATA.GAM", data_file());
    clean_ = run({});
    ASSERT_EQ(clean_.run.exit_code, 0);
    ASSERT_EQ(clean_.run.out, kStart + ask_input("data") + ask_output("out") + kEnd);
    ASSERT_GT(clean_.table.size(), 40 * 512u);
  }

  struct Outcome {
    RunResult run;
    std::string table;
    bool table_exists = false;
  };

  Outcome run(std::map<std::string, std::string> env, long address_space_limit = -1) const {
    dir_.write("OUT", kOldContent);
    Outcome o;
    o.run = dir_.run(kAnswers, env, {}, -1, address_space_limit);
    o.table_exists = dir_.exists("OUT");
    o.table = dir_.read("OUT");
    return o;
  }

  // The allocations of a whole run with the threads.
  std::uint64_t allocations(const std::string& threads) const {
    const std::filesystem::path count_file = dir_.path() / "count";
    run({{"LD_PRELOAD", KELVOR_ALLOC_SHIM},
         {"KELVOR_THREADS", threads},
         {"KELVOR_ALLOC_COUNT", count_file}});
    std::uint64_t n = 0;
    std::ifstream f(count_file, std::ios::binary);
    f.read(reinterpret_cast<char*>(&n), sizeof n);
    std::filesystem::remove(count_file);
    return n;
  }

  // How a run ended, checked against the ends the program has.
  enum class End { kComplete, kOutOfMemory, kAfterAFailedOpening, kNeverStarted };

  End check(const Outcome& o, const std::string& what) const {
    const RunResult& r = o.run;
    EXPECT_EQ(r.signal, 0) << what;
    // The loader itself found no room for the program: kelvor never ran.
    if (r.exit_code == 127 && r.out.empty()) {
      EXPECT_EQ(o.table, kOldContent) << what;
      return End::kNeverStarted;
    }
    if (r.exit_code == 0) {
      EXPECT_EQ(r.out, clean_.run.out) << what;
      EXPECT_TRUE(o.table == clean_.table) << what << ": a table of " << o.table.size() << " bytes";
      return End::kComplete;
    }
    EXPECT_EQ(r.exit_code, 255) << what << "\n" << r.out;
    // The table file: untouched when the output was never opened, else whole
    // lines of the table from its start.
    if (o.table != kOldContent) {
      EXPECT_TRUE(o.table_exists) << what;
      EXPECT_EQ(clean_.table.compare(0, o.table.size(), o.table), 0)
          << what << ": not the table's start";
      EXPECT_TRUE(o.table.empty() || o.table.ends_with("\r\n")) << what << ": a line cut short";
    }
    // The last bytes of standard output are one fatal report.
    constexpr std::size_t kAddress = 11;  // "XXXX:XXXX\r\n"
    const auto ends_with_report = [&](const std::string& message) {
      const std::string head = report(message);
      return r.out.size() >= head.size() + kAddress &&
             r.out.compare(r.out.size() - head.size() - kAddress, head.size(), head) == 0 &&
             r.out.ends_with("\r\n");
    };
    if (ends_with_report("Out of memory")) return End::kOutOfMemory;
    // An opening that found no memory is a failed opening like any other: its
    // question comes again, and the answers have run out.
    EXPECT_TRUE(ends_with_report("Input past end of file")) << what << "\n" << r.out;
    EXPECT_NE(r.out.find("\r\nUnable to open the "), std::string::npos) << what << "\n" << r.out;
    return End::kAfterAFailedOpening;
  }

  StartFolder dir_;
  Outcome clean_;
};

TEST_F(OutOfMemory, EveryAllocationOfARunFailingOnceOrForGood) {
  for (const std::string threads : {"1", "4"}) {
    const std::uint64_t count = allocations(threads);
    ASSERT_GT(count, 3u) << "the shim counts nothing";
    std::map<End, int> ends;
    // Every allocation while there are few, the first few hundred and a
    // stride through the rest where there are many.
    for (std::uint64_t n = 1; n <= count + 1; n += n < 400 ? 1 : count / 200 + 1) {
      for (const std::string mode : {"once", "from"}) {
        const std::string what = threads + " threads, allocation " + std::to_string(n) + " of " +
                                 std::to_string(count) + " failing " + mode;
        const Outcome o = run({{"LD_PRELOAD", KELVOR_ALLOC_SHIM},
                               {"KELVOR_THREADS", threads},
                               {"KELVOR_FAIL_AT", std::to_string(n)},
                               {"KELVOR_FAIL_MODE", mode}});
        ++ends[check(o, what)];
      }
    }
    // The sweep met both kinds of end: the shim does fail allocations.
    EXPECT_GT(ends[End::kOutOfMemory], 0) << threads << " threads";
    EXPECT_GT(ends[End::kComplete], 0) << threads << " threads";
    EXPECT_EQ(ends[End::kNeverStarted], 0) << threads << " threads";
  }
}

// No memory for the channel of an output file that the opening has just
// created: the opening fails like any other, and removes the file it made.
TEST_F(OutOfMemory, AFailedOpeningRemovesTheFileItCreated) {
  int failed_openings = 0;
  for (std::uint64_t n = 1; n <= 400; ++n) {
    std::filesystem::remove(dir_.path() / "OUT");
    const RunResult r = dir_.run("data\r\nout\r\n\r\n", {{"LD_PRELOAD", KELVOR_ALLOC_SHIM},
                                                         {"KELVOR_THREADS", "1"},
                                                         {"KELVOR_FAIL_AT", std::to_string(n)},
                                                         {"KELVOR_FAIL_MODE", "once"}});
    if (r.out.find(output_failure("OUT")) == std::string::npos) continue;
    ++failed_openings;
    EXPECT_FALSE(dir_.exists("OUT")) << "allocation " << n << "\n" << r.out;
  }
  EXPECT_GT(failed_openings, 0);
}

// The threads that read the input ahead, write the table behind and convert
// records: any of them that cannot be started leaves its work to the run.
TEST_F(OutOfMemory, ThreadsThatCannotStartLeaveTheTableAsItIs) {
  for (int from = 1; from <= 6; ++from) {
    const Outcome o = run({{"LD_PRELOAD", KELVOR_ALLOC_SHIM},
                           {"KELVOR_THREADS", "4"},
                           {"KELVOR_FAIL_THREADS", std::to_string(from)}});
    EXPECT_EQ(check(o, "threads failing from number " + std::to_string(from) + " on"),
              End::kComplete);
  }
}

TEST_F(OutOfMemory, AddressSpaceLimits) {
  for (const std::string threads : {"1", "4"}) {
    std::map<End, int> ends;
    for (long kib = 2000; kib <= 60000; kib += kib < 8000 ? 40 : 500) {
      const Outcome o = run({{"KELVOR_THREADS", threads}}, kib * 1024);
      ++ends[check(o, threads + " threads, ulimit -v " + std::to_string(kib))];
    }
    EXPECT_GT(ends[End::kOutOfMemory], 0) << threads << " threads";
    EXPECT_GT(ends[End::kComplete], 0) << threads << " threads";
  }
}

// On the terminal: the report, the return-to-system pause and the terminal
// put back as it was, wherever memory runs out for good.
TEST_F(OutOfMemory, OnTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "needs tmux";
  int fatal_ends = 0, tables = 0;
  for (int n = 1; n <= 24; ++n) {
    const std::string what = "allocations failing from number " + std::to_string(n) + " on";
    dir_.write("OUT", kOldContent);
    TmuxSession s(dir_, std::string("LD_PRELOAD=") + KELVOR_ALLOC_SHIM +
                            " KELVOR_FAIL_MODE=from KELVOR_FAIL_AT=" + std::to_string(n));
    // A question asked again after an opening that failed is answered with
    // Enter alone, which ends the run normally.
    const auto occurrences = [](const std::string& screen, const std::string& text) {
      std::size_t count = 0;
      for (std::size_t at = screen.find(text); at != std::string::npos;
           at = screen.find(text, at + 1))
        ++count;
      return count;
    };
    std::size_t inputs_answered = 0, outputs_answered = 0;
    for (int waited = 0; waited < 10000; waited += 20) {
      const std::string screen = s.joined();
      if (screen.find("[exit") != std::string::npos) break;
      if (occurrences(screen, "Input file (.GAM assumed) or <Enter> only to end program?") >
          inputs_answered) {
        s.answer(inputs_answered++ == 0 ? "data" : "");
      } else if (occurrences(screen, "Output file or <Enter> only to end program?") >
                 outputs_answered) {
        s.answer(outputs_answered++ == 0 ? "out" : "");
      } else if (screen.find("Hit any key to return to system") != std::string::npos) {
        s.keys("x");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string screen = s.joined();
    const bool complete = screen.find("[exit 0]") != std::string::npos;
    const bool fatal = screen.find("[exit 255]") != std::string::npos;
    EXPECT_TRUE(complete || fatal) << what << "\n" << screen;
    if (fatal) {
      ++fatal_ends;
      EXPECT_NE(screen.find(" in line No line number in module KELVOR   at address "),
                std::string::npos)
          << what;
      EXPECT_NE(screen.find("Hit any key to return to system"), std::string::npos) << what;
    }
    if (complete && screen.find("Unable to open the ") == std::string::npos) {
      EXPECT_TRUE(dir_.read("OUT") == clean_.table) << what;
      ++tables;
    }
    EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after")) << what;
  }
  EXPECT_GT(fatal_ends, 0);
  EXPECT_GT(tables, 0);
}

}  // namespace
}  // namespace kelvor::test
