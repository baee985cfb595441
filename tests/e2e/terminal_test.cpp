// Line entry as a person types it, in a real terminal (tmux, 80x25).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/tmux_session.h"

namespace kelvor::test {
namespace {

const std::string& kInQ = kInputQuestion;
const std::string& kOutQ = kOutputQuestion;

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    dir_.write("DATA.GAM", kSmallInput);
  }
  // The failure line for an input answer shows the name the answer gave.
  std::string failure(const std::string& name) {
    return "Unable to open the input file " + name + ".GAM";
  }

  StartFolder dir_;
};

TEST_F(Terminal, TheTranscript) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("nosuch");
  ASSERT_TRUE(t.wait_for(failure("NOSUCH")));
  t.answer("data");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.answer("out.txt");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
  EXPECT_EQ(t.transcript(), "\n\n" + kInQ +
                                "nosuch\n\nUnable to open the input file NOSUCH.GAM\n\n" + kInQ +
                                "data\n" + kOutQ + "out.txt\n\n\n");
  EXPECT_EQ(dir_.read("OUT.TXT"), kSmallTable);
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

TEST_F(Terminal, EditingKeys) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  // Overwrite mode: Home, then typing replaces.
  t.type("xyzw");
  t.keys("Home");
  t.type("ab");
  t.keys("End");
  t.type("q");
  // Insert mode after Ins; Left keeps the line; Del removes under the cursor.
  t.keys("Left Left IC");
  t.type("12");
  t.keys("Right DC");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(failure("ABZ12W")));
  // Ctrl-Left and Ctrl-Right move by words, Ctrl-End cuts, Backspace deletes.
  t.type("one two three");
  t.keys("C-Left C-Left");
  t.type("T");
  t.keys("C-Right C-End BSpace");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(failure("ONE TWO")));
  // A lone Esc clears the line; F1 and PgUp change nothing.
  t.type("gone");
  t.escape();
  t.type("data");
  t.keys("F1 PPage");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

TEST_F(Terminal, ALongAnswerWrapsAndIsEditedAcrossTheWrap) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  std::string a(30, 'a');  // 22 fit after the question, 8 go on the next row
  t.type(a);
  ASSERT_TRUE(t.wait_for("\naaaaaaaa\n"));
  EXPECT_EQ(t.cursor(), "8,3\n");
  t.keys("Left Left Left Left Left Left Left Left Left Left");  // back across the wrap
  EXPECT_TRUE(t.wait_for("", 100));
  t.keys("IC");
  t.type("XY");
  ASSERT_TRUE(t.wait_for("\naaaaaaaaaa\n"));  // the row below holds two more now
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(failure(std::string(20, 'A') + "XY" + std::string(10, 'A')), 5000, true));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

TEST_F(Terminal, The256thCharacterIsRefused) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  std::string line;
  for (int i = 0; i < 255; ++i) line += static_cast<char>('a' + i % 26);
  t.type(line);
  ASSERT_TRUE(t.wait_for(line.substr(230), 5000, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  t.answer("Z");
  std::string upper = line;
  for (char& c : upper) c = static_cast<char>(c - 32);
  ASSERT_TRUE(t.wait_for("file \n" + upper + ".GAM", 5000, true)) << t.joined();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

TEST_F(Terminal, TwoTextsAreRefused) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("data,1");
  ASSERT_TRUE(t.wait_for(kInQ + "data,1\n\nRedo from start\n" + kInQ));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

TEST_F(Terminal, TheBreakKeyAtTheOutputQuestion) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("data");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.type("abcdef");
  t.keys("Home");
  t.keys("C-c");
  ASSERT_TRUE(t.wait_for(kOutQ + "abcdef*Break*\nHit any key to return to system"));
  EXPECT_FALSE(t.wait_for("[exit", 600));  // keys typed during the pause's delay are discarded
  t.type("x");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
  EXPECT_FALSE(dir_.exists("ABCDEF"));
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

TEST_F(Terminal, ThePauseAfterAFatalReport) {
  dir_.write("EMPTY.GAM", "");
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("empty");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.answer("out");
  ASSERT_TRUE(
      t.wait_for("Input past end of file in line No line number in module KELVOR   at address "));
  ASSERT_TRUE(t.wait_for("\n\nHit any key to return to system"));
  EXPECT_FALSE(t.wait_for("[exit", 600));
  t.keys("Right");  // a key of several bytes is taken whole
  ASSERT_TRUE(t.wait_for("system\n[exit 255]")) << t.screen();
  EXPECT_EQ(dir_.read("OUT"), kHeading);
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

TEST_F(Terminal, FailureNamesFollowTheFitRuleOnTheScreen) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer(std::string(46, 'f'));
  ASSERT_TRUE(t.wait_for("\nUnable to open the input file " + std::string(46, 'F') + ".GAM\n"));
  t.answer(std::string(47, 'g'));
  ASSERT_TRUE(t.wait_for("\nUnable to open the input file\n" + std::string(47, 'G') + ".GAM\n"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

TEST_F(Terminal, AnswersFromAPipeAreEchoedOnTheScreen) {
  TmuxSession t(dir_, "printf 'data\\r\\nout\\r\\n' |");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
  EXPECT_EQ(t.transcript(), "\n\n" + kInQ + "data\n" + kOutQ + "out\n\n\n");
  EXPECT_EQ(dir_.read("OUT"), kSmallTable);
}

TEST_F(Terminal, RedirectedOutputGetsTheAnswersAndTheScreenTheEcho) {
  TmuxSession t(dir_, "", ">log.txt");
  // The question goes to the file; keys typed before the program reads them
  // would be echoed by the terminal itself.
  for (int waited = 0; dir_.read("log.txt").find(kInQ) == std::string::npos && waited < 5000;
       waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  t.type("data");
  ASSERT_TRUE(t.wait_for("data"));
  t.keys("Left");  // the answer goes out from the cursor to the end, then whole
  t.keys("Enter");
  t.answer("out");
  ASSERT_TRUE(t.wait_for("[exit 0]")) << t.screen() << dir_.read("log.txt");
  EXPECT_EQ(dir_.read("log.txt"), "\r\n\r\n" + kInQ + "adata\r\n" + kOutQ + "out\r\n\r\n\r\n");
  EXPECT_EQ(t.transcript(), "data\nout\n");
  EXPECT_EQ(dir_.read("OUT"), kSmallTable);
}

// A character in the last column leaves the terminal's cursor after it
// (cursor_x equal to the width) with no new row started: on the bottom row
// the screen does not scroll until the next character or the line end.
TEST_F(Terminal, TheAnswerThatFillsTheBottomRowDoesNotScrollEarly) {
  TmuxSession t(dir_, "seq 30;");  // the question comes on the bottom row
  ASSERT_TRUE(t.wait_for(kInQ));
  ASSERT_EQ(t.row(24), kInQ.substr(0, kInQ.size() - 1));
  std::string a(22, 'a');
  t.type(a);
  ASSERT_TRUE(t.wait_for(kInQ + a));
  EXPECT_EQ(t.row(24), kInQ + a);
  EXPECT_EQ(t.row(23), "");
  EXPECT_TRUE(t.wait_for_cursor("80,24")) << t.cursor();
  // Left and End again: back after the last column, still no new row.
  t.keys("Left");
  EXPECT_TRUE(t.wait_for_cursor("79,24")) << t.cursor();
  t.keys("End");
  EXPECT_TRUE(t.wait_for_cursor("80,24")) << t.cursor();
  EXPECT_EQ(t.row(24), kInQ + a);
  EXPECT_EQ(t.row(23), "");
  // Enter gives one line end: no empty row of its own before the empty line
  // that heads the failure message.
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(kInQ + a + "\n\n" + failure(std::string(22, 'A')) + "\n\n" + kInQ));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

TEST_F(Terminal, AQuestionThatFillsItsRowLeavesTheCursorThere) {
  TmuxSession t(dir_, "seq 30;", "", 58);  // the question and its blank are 58 wide
  ASSERT_TRUE(t.wait_for(kInQ));
  EXPECT_EQ(t.row(23), "");
  EXPECT_TRUE(t.wait_for_cursor("58,24")) << t.cursor();
  t.type("da");
  ASSERT_TRUE(t.wait_for("\nda\n"));
  EXPECT_EQ(t.row(23), kInQ.substr(0, kInQ.size() - 1));
  EXPECT_TRUE(t.wait_for_cursor("2,24")) << t.cursor();
  t.keys("BSpace BSpace");  // the empty line: the cursor goes back after the question
  EXPECT_TRUE(t.wait_for_cursor("58,23")) << t.cursor();
  t.keys("Home");
  t.type("data");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(kInQ.substr(0, kInQ.size() - 1) + "\ndata\n" + kOutQ));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

// Deleting back to the end of a filled row leaves the cursor after its last
// column, where typing up to there left it: with Backspace, and with Del
// after Left.  On a terminal wider than 254 columns the row ends at 254.
TEST_F(Terminal, DeletingBackToAFilledRowLeavesTheCursorAfterItsLastColumn) {
  for (int columns : {13, 80, 300}) {
    const int width = columns < 254 ? columns : 254;
    const int left = width - static_cast<int>(kInQ.size()) % width;
    const std::string after =
        std::to_string(width) + "," + std::to_string(2 + static_cast<int>(kInQ.size()) / width);
    TmuxSession t(dir_, "", "", columns);
    ASSERT_TRUE(t.wait_for(kInQ, 5000, true));
    t.type(std::string(left, 'V'));
    EXPECT_TRUE(t.wait_for_cursor(after)) << columns << " columns, typed: " << t.cursor();
    t.type("V");
    t.keys("BSpace");
    EXPECT_TRUE(t.wait_for_cursor(after)) << columns << " columns, Backspace: " << t.cursor();
    t.type("X");
    t.keys("Left DC");
    EXPECT_TRUE(t.wait_for_cursor(after)) << columns << " columns, Del: " << t.cursor();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for(std::string(left, 'V') + ".GAM", 5000, true)) << t.joined();
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for("[exit 0]"));
  }
}

// The console is 254 wide on a wider terminal, which does not wrap there: the
// program starts the next screen row itself, for the echo and for printed text.
TEST_F(Terminal, AWideTerminalBreaksRowsAtTheConsoleWidth) {
  TmuxSession t(dir_, "", "", 300);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.type(std::string(200, 'a'));  // 196 fit after the question
  ASSERT_TRUE(t.wait_for("\naaaa\n"));
  t.keys("Home");
  t.type("Z");
  EXPECT_TRUE(t.wait_for(kInQ + "Z" + std::string(195, 'a') + "\naaaa\n"));
  EXPECT_EQ(t.row(1), "");
  EXPECT_TRUE(t.wait_for_cursor("59,2")) << t.cursor();
  t.keys("End");
  t.keys("Enter");
  ASSERT_TRUE(
      t.wait_for("\naaaa\n\nUnable to open the input file Z" + std::string(199, 'A') + ".GAM\n"));
  // A name that does not fit goes on a row of its own and breaks at 254.
  std::string name(251, 'b');
  t.answer(name);
  ASSERT_TRUE(t.wait_for("\nUnable to open the input file\n" + std::string(251, 'B') + ".GA\nM\n"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
}

// Each byte of the answer is one cell: a UTF-8 character typed at the
// terminal shows as its bytes' code page 437 glyphs, and the name keeps the
// bytes as typed.
TEST_F(Terminal, BytesFromEightyHexAreOneCellEach) {
  dir_.write("\xC3\xA9\xC3\xA9.GAM", kSmallInput);
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.type("\xC3\xA9\xC3\xA9");
  t.type("ABC");
  t.keys("Left");
  t.type("Z");
  t.keys("BSpace BSpace BSpace");
  ASSERT_TRUE(t.wait_for(kInQ + "\u251C\u2310\u251C\u2310\n"));
  EXPECT_TRUE(t.wait_for_cursor("62,2")) << t.cursor();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.answer("out");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
  EXPECT_EQ(dir_.read("OUT"), kSmallTable);
}

// With standard output redirected the echo goes to the terminal, laid out at
// the terminal's own width; the redirected console keeps its 80 columns.
TEST_F(Terminal, TheEchoBesideRedirectedOutputFollowsTheTerminalWidth) {
  TmuxSession t(dir_, "", ">log.txt", 40);
  for (int waited = 0; dir_.read("log.txt").find(kInQ) == std::string::npos && waited < 5000;
       waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string row0 = std::string(1, 'Z') + std::string(39, 'a'), row1(20, 'a');
  t.type(std::string(60, 'a'));
  ASSERT_TRUE(t.wait_for("\n" + row1 + "\n"));
  t.keys("Home");
  t.type("Z");
  EXPECT_TRUE(t.wait_for(row0 + "\n" + row1 + "\n"));
  EXPECT_TRUE(t.wait_for_cursor("1,0")) << t.cursor();
  t.keys("End");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for(row0 + "\n" + row1 + "\n\n"));
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
  EXPECT_EQ(dir_.read("log.txt"),
            "\r\n\r\n" + kInQ + row0 + row1 + "\r\n\r\nUnable to open the input file \r\nZ" +
                std::string(59, 'A') + ".GAM\r\n\r\n" + kInQ + "\r\n\r\n\r\n");
  EXPECT_EQ(t.transcript(), row0 + "\n" + row1 + "\n\n");
}

// CON as the input file is the keyboard's terminal, raw for as long as the
// channel is open, the output question between its opening and its reads
// included: Enter gives CR, which ends a field, and a field ends at a comma
// without any Enter.  Its close puts back what it found.
TEST_F(Terminal, ConAsTheInputFileIsReadRaw) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("con");
  ASSERT_TRUE(t.wait_for(kOutQ));
  t.answer("out");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(t.raw()) << t.stty();
  t.type("50");
  t.keys("Enter");
  t.type("14,0.5,0");
  t.keys("Enter");
  t.type("1,1,0,");
  ASSERT_TRUE(t.wait_for("Overflow in line No line number")) << t.screen();
  ASSERT_TRUE(t.wait_for("Hit any key to return to system"));
  EXPECT_FALSE(t.wait_for("[exit", 600));  // keys typed during the pause's delay are discarded
  t.type("x");
  ASSERT_TRUE(t.wait_for("[exit 255]")) << t.screen();
  EXPECT_EQ(dir_.read("OUT"), kHeading + "14,150,0\r\n");
  EXPECT_EQ(dir_.read("stty.before"), dir_.read("stty.after"));
}

// The input file is first read once the table is under way, as without the
// threads that read it ahead: a change made while the output question waits
// is in the table.
TEST_F(Terminal, TheInputIsReadOnlyOnceTheOutputIsOpen) {
  TmuxSession t(dir_);
  ASSERT_TRUE(t.wait_for(kInQ));
  t.answer("data");
  ASSERT_TRUE(t.wait_for(kOutQ));
  dir_.write("DATA.GAM", "50\r\n7,0.5,0\r\n");
  t.answer("out");
  ASSERT_TRUE(t.wait_for("[exit 0]"));
  EXPECT_EQ(dir_.read("OUT"), kHeading + "7,150,0\r\n");
}

}  // namespace
}  // namespace kelvor::test
