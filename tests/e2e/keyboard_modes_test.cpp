// The keyboard's terminal while keys may come: raw from the first question to
// the end of the dialogue, between the questions too, and from the opening of
// KYBD: to its closing, so that keys typed ahead wait for their reader as the
// program takes them: no echo by the terminal, Enter a carriage return, and
// Ctrl-\ a byte like any other.
//
// The moments between reads are short; strace makes them long by delaying
// every directory scan of an opening, and shows each change of the
// terminal's settings and each read of the keyboard.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"

namespace kelvor::test {
namespace {

const std::string& kInQ = kInputQuestion;
const std::string& kOutQ = kOutputQuestion;

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

// kelvor under strace: its reads and terminal calls into trace.txt, and each
// directory scan (two for the opening of a file in the start folder) slowed
// by scan_ms.  A sanitizer build's leak check does not work under strace.
std::string under_strace(int scan_ms) {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -qq -o trace.txt "
         "-e trace=read,ioctl,getdents64 -e inject=getdents64:delay_enter=" +
         std::to_string(scan_ms * 1000);
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class KeyboardModes : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (!have_strace()) GTEST_SKIP() << "strace is not installed";
    dir_.write("DATA.GAM", kSmallInput);
  }
  StartFolder dir_;
};

// Keys typed while an opening is under way, after a failed one and after a
// good one, answer the question that follows.
TEST_F(KeyboardModes, KeysTypedBetweenTheQuestionsWaitForTheNextQuestion) {
  TmuxSession t(dir_, under_strace(400));
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("nosuch");
  pause_ms(200);
  ASSERT_EQ(t.screen().find("Unable to open"), std::string::npos) << "the opening was too quick";
  t.answer("data");
  ASSERT_TRUE(t.wait_for(kInQ + "data\n"));
  ASSERT_EQ(t.screen().find(kOutQ), std::string::npos) << "the opening was too quick";
  t.answer("out");
  ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen();
  EXPECT_EQ(t.transcript(), "\n\n" + kInQ +
                                "nosuch\n\nUnable to open the input file NOSUCH.GAM\n\n" + kInQ +
                                "data\n" + kOutQ + "out\n\n\n");
  EXPECT_EQ(dir_.read("OUT"), kSmallTable);
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

// KYBD: as the input file is raw from its opening on: a field typed while the
// output opens ends at its carriage return, and Ctrl-\ is a byte of it.  The
// end test on the keyboard then fails.
TEST_F(KeyboardModes, KybdIsRawFromItsOpeningOn) {
  TmuxSession t(dir_, under_strace(400));
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("kybd:");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.answer("out");
  pause_ms(200);
  t.type("50\x1c");
  t.keys("Enter");
  ASSERT_FALSE(dir_.exists("OUT")) << "the opening was too quick";
  ASSERT_TRUE(t.wait_for("Illegal function call in line No line number")) << t.screen();
  ASSERT_TRUE(t.wait_for("Hit any key to return to system"));
  pause_ms(500);
  t.type("x");
  ASSERT_TRUE(t.wait_for("[exit 255]")) << t.screen();
  EXPECT_EQ(t.transcript().substr(0, t.transcript().find("\nIllegal")),
            "\n\n" + kInQ + "kybd:\n" + kOutQ + "out\n50\n");
  EXPECT_EQ(dir_.read("OUT"), kHeading);
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

// Every change of the keyboard's settings that strace saw, as "raw" or
// "cooked", the same one twice counted once; and whether every read of the
// keyboard found it raw.
struct Modes {
  std::vector<std::string> changes;
  bool reads_raw = true;
  int reads = 0;
};

Modes modes_in(const std::string& trace) {
  Modes m;
  std::istringstream lines(trace);
  bool raw = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("ioctl(0, ") && line.find("TCSETS") != std::string::npos) {
      const std::size_t lflag = line.find("c_lflag=");
      const std::string flags = line.substr(lflag, line.find(',', lflag) - lflag);
      raw = flags.find("ICANON") == std::string::npos && flags.find("ISIG") == std::string::npos;
      const std::string mode = raw ? "raw" : "cooked";
      if (m.changes.empty() || m.changes.back() != mode) m.changes.push_back(mode);
    } else if (line.starts_with("read(0, ")) {
      ++m.reads;
      if (!raw) m.reads_raw = false;
    }
  }
  return m;
}

// The terminal as strace saw it: raw at the first question and from then on
// to the closing of KYBD: at the end, raw again for the pause, then as the
// user had it.
TEST_F(KeyboardModes, TheSettingsFromTheFirstQuestionToTheEnd) {
  TmuxSession t(dir_, under_strace(0));
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("a,b");  // refused: the question comes again
  ASSERT_TRUE(t.wait_for("Redo from start"));
  t.answer("kybd:");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.answer("out");
  t.type("5");
  pause_ms(100);
  t.type("0");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("Hit any key to return to system")) << t.screen();
  pause_ms(500);
  t.type("x");
  ASSERT_TRUE(t.wait_for("[exit 255]")) << t.screen();
  const Modes m = modes_in(dir_.read("trace.txt"));
  EXPECT_EQ(m.changes, (std::vector<std::string>{"raw", "cooked", "raw", "cooked"}))
      << dir_.read("trace.txt");
  EXPECT_TRUE(m.reads_raw) << dir_.read("trace.txt");
  EXPECT_GE(m.reads, 16);  // the keys of the answers, the field and the pause
}

}  // namespace
}  // namespace kelvor::test
