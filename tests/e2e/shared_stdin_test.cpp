// A script that shares its standard input with kelvor: `{ kelvor; cat; }`.
// kelvor takes its answers and not one byte more, so cat reads on from the
// byte after the last one kelvor took, whether standard input is a pipe or a
// plain file, and on every way the program ends.  An answer ends at its CR;
// the LF after it is the first key of the next question, so after the last
// answer it is left for cat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "e2e/background_run.h"
#include "e2e/run_kelvor.h"

namespace kelvor::test {
namespace {

enum class Stdin { kPipe, kFile };

struct Shared {
  int exit_code = -1;
  std::string out;   // kelvor's standard output
  std::string rest;  // what cat read after kelvor
};

// Runs `{ before kelvor; cat; }` in the start folder with the answers on
// standard input, given through a pipe or as the file itself.
Shared run_sharing(const StartFolder& dir, const std::string& answers, Stdin kind,
                   const std::string& before = "") {
  StartFolder scratch;
  scratch.write("answers", answers);
  const std::string s = scratch.path().string() + "/";
  const std::string no87 =
      getenv("KELVOR_TEST_NO87") != nullptr ? "export NO87=; " : "unset NO87; ";
  const std::string group = "{ " + before + "'" KELVOR_BINARY "' > '" + s + "out'; echo $? > '" +
                            s + "rc'; cat > '" + s + "rest'; }";
  const std::string feed =
      kind == Stdin::kPipe ? "cat '" + s + "answers' | " + group : group + " < '" + s + "answers'";
  const std::string command = "cd '" + dir.path().string() + "' && " + no87 + feed;
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "the shell failed: " << command;
  Shared r;
  r.out = scratch.read("out");
  r.rest = scratch.read("rest");
  const std::string rc = scratch.read("rc");
  r.exit_code = rc.empty() ? -1 : std::stoi(rc);
  return r;
}

struct Case {
  const char* name;
  std::string answers;  // what kelvor takes
  std::string rest;     // what follows, for cat
  int exit_code;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kExtra = "first line after\r\nsecond line after\n";

const Case kCases[] = {
    {"WholeRun", "data\r\nout\r", "\n" + kExtra, 0},
    {"EnterAloneAtTheFirstQuestion", "\r", "\n" + kExtra, 0},
    {"BlanksOnlyAcrossSeveralBlocks", std::string(10000, ' ') + "\r", "\n" + kExtra, 0},
    {"RefusedAnswerThenEnter", "a,b\r\n\r", "\n" + kExtra, 0},
    {"FatalErrorAfterTheAnswers", "empty\r\nout\r", "\n" + kExtra, 255},
    {"BreakKey", "da\x03", "ta\r\n" + kExtra, 0},
    {"InputPastEndTakesEverything", "data" + kExtra, "", 255},
};

class SharedStdin : public testing::TestWithParam<std::tuple<Case, Stdin>> {};

TEST_P(SharedStdin, CatGetsExactlyTheBytesAfterTheLastOneTaken) {
  const auto& [c, kind] = GetParam();
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  dir.write("EMPTY.GAM", "");
  Shared r = run_sharing(dir, c.answers + c.rest, kind);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  EXPECT_EQ(r.rest, c.rest);
  if (std::string_view(c.name) == "WholeRun") {
    EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("out") + kEnd);
    EXPECT_EQ(dir.read("OUT"), kSmallTable);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, SharedStdin,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Stdin::kPipe, Stdin::kFile)),
                         [](const testing::TestParamInfo<std::tuple<Case, Stdin>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Stdin::kPipe ? "FromAPipe"
                                                                           : "FromAFile");
                         });

// The shell has taken a line before kelvor starts: kelvor reads on from
// where the shared handle stands and gives back only what it read beyond.
TEST(SharedStdinFile, KelvorStartsWhereTheCommandBeforeItStopped) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  Shared r = run_sharing(dir, "a line for the shell\ndata\r\nout\r\n" + kExtra, Stdin::kFile,
                         "read -r line; ");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("out") + kEnd);
  EXPECT_EQ(r.rest, "\n" + kExtra);
}

// A termination signal while the input file is read: the answers came from a
// plain file read in blocks, and the offset is put back before the process
// dies, so the shell's next command still finds what follows them.
TEST(SharedStdinFile, ATerminationSignalPutsTheOffsetBack) {
  StartFolder dir;
  const std::filesystem::path fifo = dir.path() / "IN.GAM";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  StartFolder scratch;
  const std::string answers = "in\r\nout\r";
  scratch.write("answers", answers + "\n" + kExtra);
  int in = open((scratch.path() / "answers").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(in, 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(KELVOR_BINARY, "kelvor", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_EQ(::write(writer, "50\r\n", 4), 4);
  ASSERT_TRUE(wait_until([&] { return holds_open(pid, fifo) && process_state(pid) == 'S'; }));
  ASSERT_TRUE(wait_until([&] { return holds_open(pid, dir.path() / "OUT"); }));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(lseek(in, 0, SEEK_CUR), static_cast<off_t>(answers.size()));
  close(in);
  close(writer);
}

}  // namespace
}  // namespace kelvor::test
