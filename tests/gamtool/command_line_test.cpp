// gamtool's command line, run as the real binary: the ways of writing an
// option, --help anywhere, the usage errors and their two lines, standard
// output that takes nothing, a disk that fills, names shown escaped, and a
// table run where the system gives no threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "e2e/small_disk.h"
#include "e2e/tmux_session.h"
#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/support.h"
#include "gamtool/table.h"

namespace gamtool::test {
namespace {

using kelvor::test::kSmallInput;
using kelvor::test::kSmallTable;

std::string try_line(const std::string& command) {
  return command.empty() ? "Try 'gamtool --help'.\n" : "Try 'gamtool " + command + " --help'.\n";
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a.gam", kSmallInput);
    dir_.write("-x.gam", kSmallInput);
    dir_.write("lf.gam", "50\n14,0.5,0\n");
    dir_.write("one.s1p", "# MHZ S MA R 50\n14 0.5 0\n");
  }
  ToolResult run(const std::vector<std::string>& args, const ToolRun& how = {}) const {
    return run_gamtool(dir_.path(), args, how);
  }
  StartFolder dir_;
};

// Each line: its exit status, the start of its standard output, its whole
// standard error, and the file that then holds a.gam's table.
TEST_F(CommandLine, OptionsHelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_start;
    std::string err;
    std::string table = {};
  };
  const std::string table_help = "usage: gamtool table [";
  const Case cases[] = {
      // Every way of giving a value, options after the files, "--" before a file named like one.
      {{"table", "--output=o1.txt", "a.gam"}, 0, "", "", "o1.txt"},
      {{"table", "--output", "o2.txt", "a.gam"}, 0, "", "", "o2.txt"},
      {{"table", "-oo3.txt", "a.gam"}, 0, "", "", "o3.txt"},
      {{"table", "a.gam", "-o", "o4.txt"}, 0, "", "", "o4.txt"},
      {{"table", "--out=o5.txt", "a.gam"}, 0, "", "", "o5.txt"},
      {{"table", "-j1", "-d", ".", "--", "-x.gam"}, 0, "", "", "-x.txt"},
      {{"table", "--jobs=2", "--crlf-fix", "-o", "-", "a.gam"}, 0, kSmallTable, ""},
      // --help anywhere, whatever else the line holds.
      {{"table", "--help", "-x"}, 0, table_help, ""},
      {{"table", "-x", "-j", "many", "--help"}, 0, table_help, ""},
      {{"table", "-o", "", "-h"}, 0, table_help, ""},
      {{"check", "nosuch.gam", "--help"}, 0, "usage: gamtool check [-v] FILE...", ""},
      {{"help", "table"}, 0, table_help, ""},
      {{"--help"}, 0, "usage: gamtool COMMAND", ""},
      {{"-h", "--frobnicate"}, 0, "usage: gamtool COMMAND", ""},
      {{"--version"}, 0, "gamtool ", ""},
      // One message, one Try line.
      {{"table", "-x", "a.gam"}, 2, "", "gamtool: unknown option '-x'\n" + try_line("table")},
      {{"table", "--frobnicate=1", "a.gam"},
       2,
       "",
       "gamtool: unknown option '--frobnicate'\n" + try_line("table")},
      {{"table", "a.gam", "-o"}, 2, "", "gamtool: option '-o' needs a value\n" + try_line("table")},
      {{"table", "a.gam", "--output"},
       2,
       "",
       "gamtool: option '--output' needs a value\n" + try_line("table")},
      {{"table", "-o", "", "a.gam"},
       2,
       "",
       "gamtool: option '-o' needs a value, not an empty one\n" + try_line("table")},
      {{"table", "--output=", "a.gam"},
       2,
       "",
       "gamtool: option '--output' needs a value, not an empty one\n" + try_line("table")},
      {{"to-s1p", "--output", "", "a.gam"},
       2,
       "",
       "gamtool: option '--output' needs a value, not an empty one\n" + try_line("to-s1p")},
      {{"table", "--crlf-fix=yes", "a.gam"},
       2,
       "",
       "gamtool: option '--crlf-fix' takes no value\n" + try_line("table")},
      {{"to-s1p", "-j", "2", "a.gam"},
       2,
       "",
       "gamtool: unknown option '-j'\n" + try_line("to-s1p")},
      {{"table", "-j", "0", "a.gam"},
       2,
       "",
       "gamtool: -j wants a number from 1 to 1024, not '0'\n" + try_line("table")},
      {{"table", "-j", "+3", "a.gam"},
       2,
       "",
       "gamtool: -j wants a number from 1 to 1024, not '+3'\n" + try_line("table")},
      {{"table"}, 2, "", "gamtool: table wants at least one file\n" + try_line("table")},
      {{"plot", "a.gam", "a.gam", "a.gam", "a.gam", "a.gam", "a.gam", "a.gam", "a.gam", "a.gam"},
       2,
       "",
       "gamtool: plot draws at most 8 files in one picture\n" + try_line("plot")},
      {{},
       2,
       "",
       "gamtool: a command is needed: check, table, to-s1p, from-s1p, plot, export or summary\n" +
           try_line("")},
      {{"frobnicate"}, 2, "", "gamtool: unknown command 'frobnicate'\n" + try_line("")},
      {{"--frobnicate", "table"}, 2, "", "gamtool: unknown option '--frobnicate'\n" + try_line("")},
      {{"help", "frobnicate"}, 2, "", "gamtool: unknown command 'frobnicate'\n" + try_line("")},
      // Bytes of the command line are shown escaped, as names are.
      {{"table", "-\x1b", "a.gam"},
       2,
       "",
       "gamtool: unknown option '-\\x1B'\n" + try_line("table")},
      {{"table", "caf\xe9\x1b[2J.gam"},
       1,
       "",
       "gamtool: caf\\xE9\\x1B[2J.gam: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " [" + a + "]";
    SCOPED_TRACE("gamtool" + line);
    const ToolResult r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start) << r.out;
    if (c.out_start.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    if (!c.table.empty()) {
      EXPECT_EQ(dir_.read(c.table), kSmallTable);
    }
  }
  // An empty -o writes nothing beside the input.
  EXPECT_FALSE(dir_.exists("a.txt"));
}

// Each command's help names every option of its entry, its letter too, and
// the main help every command.
TEST_F(CommandLine, EveryHelpListsEveryOption) {
  const ToolResult main = run({"--help"});
  for (const Command* command : all_commands()) {
    SCOPED_TRACE(command->name);
    EXPECT_NE(main.out.find(std::string("\n  ") + command->name + " "), std::string::npos);
    const ToolResult r = run({command->name, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const Option& o : command->options) {
      EXPECT_NE(r.out.find(std::string("--") + o.name), std::string::npos) << o.name;
      if (o.letter != 0) {
        EXPECT_NE(r.out.find(std::string("-") + o.letter + ", --"), std::string::npos) << o.name;
      }
    }
    EXPECT_NE(r.out.find("-h, --help"), std::string::npos);
  }
  EXPECT_NE(run({"table", "--help"}).out.find("-j, --jobs=N"), std::string::npos);
}

// A help or a report that standard output takes not is exit 2, said on
// standard error; an output to standard output that fails is a failed file.
TEST_F(CommandLine, StandardOutputThatTakesNothing) {
  const ToolRun full{{}, "/dev/full"};
  const std::string no_room = "gamtool: standard output: No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 2, no_room},
      {{"--version"}, 2, no_room},
      {{"table", "--help"}, 2, no_room},
      {{"check", "lf.gam"}, 2, no_room},  // findings that cannot be reported
      {{"check", "a.gam"}, 0, ""},        // a clean file: nothing to write
      {{"table", "-o", "-", "a.gam"}, 1, no_room},
      {{"to-s1p", "-o", "-", "a.gam"}, 1, no_room},
      {{"from-s1p", "-o", "-", "one.s1p"}, 1, no_room},
      {{"table", "-o", "/dev/full", "a.gam"}, 1, "gamtool: /dev/full: No space left on device\n"},
      {{"export", "a.gam"}, 1, no_room},
      {{"export", "-o", "/dev/full", "a.gam"}, 1, "gamtool: /dev/full: No space left on device\n"},
      {{"summary", "a.gam"}, 2, no_room},
      {{"summary", "-f", "json", "a.gam"}, 2, no_room},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ToolResult r = run(c.args, full);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
  }
}

// A reader of standard output that has gone away (`| head`) is told
// nothing: the command ends as when its output fails, without a message.
TEST_F(CommandLine, AReaderThatHasGoneIsToldNothing) {
  ToolRun gone;
  gone.reader_gone = true;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"check", "lf.gam"}, {"export", "a.gam"}, {"table", "-o", "-", "a.gam"}}) {
    SCOPED_TRACE(args.back());
    const ToolResult r = run(args, gone);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
  }
}

// On a disk that fills, each command names the system's reason and leaves
// the file it would have replaced as it was, with nothing beside it.
TEST_F(CommandLine, AFullDiskReplacesNothing) {
  kelvor::test::SmallDisk disk(dir_.path() / "disk", "8k");
  if (disk.unavailable() != nullptr) GTEST_SKIP() << disk.unavailable();
  std::string big = "50\r\n";
  for (int i = 0; i < 2000; ++i)
    big += std::to_string(i + 1) + ",0.5," + std::to_string(i) + "\r\n";
  dir_.write("big.gam", big);
  const std::string old = "the old content\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const Case cases[] = {
      {{"table", "-d", "disk", "big.gam"}, "disk/big.txt"},
      {{"to-s1p", "-o", "disk/big.s1p", "big.gam"}, "disk/big.s1p"},
      {{"plot", "-o", "disk/big.svg", "big.gam"}, "disk/big.svg"},
      {{"plot", "-o", "disk/big.png", "big.gam"}, "disk/big.png"},
      {{"export", "-o", "disk/big.csv", "big.gam"}, "disk/big.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    dir_.write(c.output, old);
    const ToolResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "gamtool: " + c.output + ": No space left on device\n");
    EXPECT_EQ(dir_.read(c.output), old);
    std::filesystem::remove(dir_.path() / c.output);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "disk"));
  }
}

// Where the system gives fewer threads than -j asks for, or none, the tables
// are made by those there are, down to the main thread alone.
TEST_F(CommandLine, TablesWithoutThreads) {
#ifdef KELVOR_SANITIZED
  GTEST_SKIP() << "the shim that refuses threads cannot be preloaded under the sanitizers";
#endif
  std::vector<std::string> args = {"table", "-j", "4"};
  for (int i = 0; i < 6; ++i) {
    dir_.write("t" + std::to_string(i) + ".gam", kSmallInput);
    args.push_back("t" + std::to_string(i) + ".gam");
  }
  for (const char* from : {"1", "2"}) {
    SCOPED_TRACE(std::string("threads refused from thread ") + from + " on");
    const ToolResult r =
        run(args, {{{"LD_PRELOAD", KELVOR_ALLOC_SHIM}, {"KELVOR_FAIL_THREADS", from}}, ""});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(dir_.read("t" + std::to_string(i) + ".txt"), kSmallTable);
      std::filesystem::remove(dir_.path() / ("t" + std::to_string(i) + ".txt"));
    }
  }
}

// Bytes of a file that a message or a report quotes reach the terminal
// escaped as names are: no escape sequence, no byte that is not UTF-8.
TEST_F(CommandLine, BytesOfFilesQuotedEscaped) {
  dir_.write("bad.s1p", "# MHZ S MA R 50\n14 0.5\x1b[2J\xe9 0\n");
  dir_.write("bad.gam", "50\r\n14,0.5\x1b[2J\xe9,0\r\n");
  const ToolResult from = run({"from-s1p", "bad.s1p"});
  const ToolResult check = run({"check", "bad.gam"});
  EXPECT_EQ(from.exit_code, 1);
  EXPECT_EQ(check.exit_code, 1);
  for (const std::string& said : {from.err, check.out}) {
    EXPECT_NE(said.find("0.5\\x1B[2J\\xE9"), std::string::npos) << said;
    EXPECT_EQ(said.find_first_of("\x1b\xe9"), std::string::npos) << said;
  }
}

// Where memory runs out, the file whose work needed it fails with a message
// naming it (exit 1) and the other files go on; no output is left half made.
// Each allocation after start-up fails in turn, once or for good.
TEST_F(CommandLine, OutOfMemoryFailsTheFileNotTheRun) {
#ifdef KELVOR_SANITIZED
  GTEST_SKIP() << "an allocation shim cannot be preloaded under the sanitizers";
#endif
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  };
  const auto allocations = [&](const std::vector<std::string>& args) {
    const std::string count = (dir_.path() / "count").string();
    run(args, {{{"LD_PRELOAD", KELVOR_ALLOC_SHIM}, {"KELVOR_ALLOC_COUNT", count}}, ""});
    std::uint64_t n = 0;
    std::ifstream(count, std::ios::binary).read(reinterpret_cast<char*>(&n), sizeof n);
    return n;
  };
  // Those of the loader and the libraries before gamtool runs: not ours to survive.
  const std::uint64_t start_up = allocations({"--version"});
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> outputs;  // output, its input
  };
  const Case cases[] = {
      {{"table", "-j", "2", "a.gam", "lf.gam", "--", "-x.gam"},
       {{"a.txt", "a.gam"}, {"lf.txt", "lf.gam"}, {"-x.txt", "-x.gam"}}},
      {{"check", "a.gam", "lf.gam", "a.gam"}, {}},
      {{"to-s1p", "-o", "out.s1p", "a.gam"}, {{"out.s1p", "a.gam"}}},
      {{"from-s1p", "-o", "out.GAM", "one.s1p"}, {{"out.GAM", "one.s1p"}}},
      {{"export", "-f", "json", "--exact", "-o", "out.json", "a.gam"}, {{"out.json", "a.gam"}}},
      {{"export", "a.gam", "lf.gam", "a.gam"}, {}},
      {{"summary", "a.gam", "lf.gam", "a.gam"}, {}},
  };
  const std::string old = "the old content\n";
  for (const Case& c : cases) {
    const ToolResult clean = run(c.args);
    std::vector<std::string> made;
    for (const auto& [output, input] : c.outputs) made.push_back(dir_.read(output));
    const std::uint64_t count = allocations(c.args);
    int failed = 0, complete = 0;
    for (std::uint64_t n = start_up + 1; n <= count + 1; ++n) {
      for (const char* mode : {"once", "from"}) {
        SCOPED_TRACE(c.args[0] + ": allocation " + std::to_string(n) + " of " +
                     std::to_string(count) + " failing " + mode);
        for (const auto& [output, input] : c.outputs) dir_.write(output, old);
        const ToolResult r = run(c.args, {{{"LD_PRELOAD", KELVOR_ALLOC_SHIM},
                                           {"KELVOR_FAIL_AT", std::to_string(n)},
                                           {"KELVOR_FAIL_MODE", mode}},
                                          ""});
        ASSERT_TRUE(r.exit_code == clean.exit_code || r.exit_code == 1) << r.exit_code << r.err;
        std::set<std::string> named;  // the inputs said out of memory; "" for the run
        const std::vector<std::string> clean_err = lines_of(clean.err);
        for (const std::string& line : lines_of(r.err)) {
          if (line.ends_with("out of memory")) {
            const std::size_t end = line.size() - std::string(": out of memory").size();
            named.insert(line == "gamtool: out of memory" ? "" : line.substr(9, end - 9));
          } else {
            EXPECT_NE(std::find(clean_err.begin(), clean_err.end(), line), clean_err.end()) << line;
          }
        }
        if (std::string(mode) == "once") {
          EXPECT_LE(named.size(), 1u) << r.err;
        }
        (named.empty() ? complete : failed)++;
        if (named.empty()) {
          EXPECT_EQ(r.exit_code, clean.exit_code) << r.err;
        }
        // A report holds whole lines of the clean one.
        const std::vector<std::string> clean_out = lines_of(clean.out);
        for (const std::string& line : lines_of(r.out))
          EXPECT_NE(std::find(clean_out.begin(), clean_out.end(), line), clean_out.end()) << line;
        // Each output is whole, or the old one where its input or the run failed.
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
          const auto& [output, input] = c.outputs[i];
          const std::string now = dir_.read(output);
          if (now == made[i]) continue;
          EXPECT_EQ(now, old) << output;
          EXPECT_TRUE(named.count(input) + named.count("") > 0) << output << "\n" << r.err;
        }
      }
    }
    EXPECT_GT(failed, 0) << c.args[0];
    EXPECT_GT(complete, 0) << c.args[0];
  }
}

// On a terminal, a run of several tables that lasts shows how far it is and
// wipes the line at its end.  The second input is a FIFO, so the run lasts
// until the test writes it.
TEST_F(CommandLine, ProgressLineOnATerminal) {
  if (!kelvor::test::have_tmux()) GTEST_SKIP() << "needs tmux";
  const std::filesystem::path fifo = dir_.path() / "slow.gam";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  kelvor::test::TmuxSession t(dir_, kelvor::test::TmuxSession::InteractiveShell{});
  ASSERT_TRUE(t.wait_for("$"));
  t.answer(std::string(GAMTOOL_BINARY) + " table -j 1 a.gam slow.gam; echo \"[exit $?]\"");
  EXPECT_TRUE(t.wait_for("gamtool: 1 of 2 tables")) << t.screen();
  // A FIFO no one reads is not waited for: the open fails.
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0) << "gamtool does not read the FIFO";
  EXPECT_EQ(write(writer, kSmallInput.data(), kSmallInput.size()),
            static_cast<ssize_t>(kSmallInput.size()));
  close(writer);
  EXPECT_TRUE(t.wait_for("[exit 0]")) << t.screen();
  EXPECT_EQ(t.screen().find("tables"), std::string::npos) << t.screen();
  EXPECT_EQ(dir_.read("slow.txt"), kSmallTable);
}

TEST(ShownName, ControlBytesAndBytesNotUtf8AsHex) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.gam", "plain name.gam"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"caf\xe9", "caf\\xE9"},                        // Latin-1
      {"\x1b[31mred\n\t", "\\x1B[31mred\\x0A\\x09"},  // C0
      {std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},                              // a C1 control (CSI)
      {"\xc2\xa0", "\xc2\xa0"},                      // the first after them
      {"\xc0\xaf", "\\xC0\\xAF"},                    // an overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xe2\x82", "\\xE2\\x82"},                    // cut short at the end
      {"\xe2\x82"
       "a",
       "\\xE2\\x82a"},             // cut short by a byte
      {"\x80\xbf", "\\x80\\xBF"},  // continuations alone
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(shown_name(name), shown) << shown;
}

}  // namespace
}  // namespace gamtool::test
