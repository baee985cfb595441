// The conversion run as a user scripts it: answers on standard input, real
// files in a temporary start folder, standard output captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/run_kelvor.h"

namespace kelvor::test {
namespace {

// A failed opening costs only its own answer: NOSUCH.GAM is reported, the input question comes
// again and takes "data", and the third line is left for the output question. The table is read
// back as OUT.TXT because a name typed in small letters is created in capitals.
TEST(ConversionRun, TranscriptWithAMissingFileFirst) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("nosuch\r\ndata\r\nout.txt\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("nosuch") + input_failure("NOSUCH.GAM") + ask_input("data") +
                       ask_output("out.txt") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), kSmallTable);
}

// Three blanks count as Enter alone, though they are still echoed, so no opening is tried and no
// failure line appears.
TEST(ConversionRun, EnterAloneAtTheInputQuestionEndsWithoutFiles) {
  StartFolder dir;
  for (std::string answer : {"", "   "}) {
    RunResult r = dir.run(answer + "\r\n");
    EXPECT_EQ(r.out, kStart + ask_input(answer) + kEnd);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(dir.entries().empty());
  }
}

// The input is already open here, yet an empty output answer is a normal end: exit code 0, no
// failure line, and only DATA.GAM in the folder.
TEST(ConversionRun, EnterAloneAtTheOutputQuestionCreatesNoOutput) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("data\r\n\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"DATA.GAM"});
}

// Quotes keep the blanks from counting as Enter alone, so an opening is tried and fails. The input
// failure shows .GAM, the extension added to nothing, while the output failure shows an empty
// name, since output names get no extension.
TEST(ConversionRun, QuotedBlanksAreNamesThatTheOpeningsRefuse) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("\"  \"\r\n\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("\"  \"") + input_failure(".GAM") + ask_input("") + kEnd);
  r = dir.run("data\r\n\"  \"\r\n\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("\"  \"") + output_failure("") +
                       ask_output("") + kEnd);
}

TEST(ConversionRun, NamesAsTypedAndAsOpened) {
  struct Case {
    std::string typed;
    std::string opened;  // empty: the opening succeeds
  };
  // An extension other than .GAM does not replace it: data.dat is looked for as DATA.DAT.GAM. A
  // leading backslash or C: stands for the start folder, so both forms reach SUB/DATA.GAM, while
  // D: and @: fail.
  const Case cases[] = {
      {"data", ""},
      {"data.gam", ""},
      {"Data.Gam", ""},
      {"  data  ", ""},
      {"gam", ""},
      {"data.dat", "DATA.DAT.GAM"},
      {"a.b", "A.B.GAM"},
      {"x.", "X..GAM"},
      {".gam", ".GAM"},
      {"DATA.GAMX", "DATA.GAMX.GAM"},
      {"measurement", "MEASUREMENT.GAM"},
      {"da*ta", "DA*TA.GAM"},
      {"da?a", "DA?A.GAM"},
      {"da+ta", "DA+TA.GAM"},
      {"..\\data", "..\\DATA.GAM"},
      {"sub\\..\\..\\data", "SUB\\..\\..\\DATA.GAM"},
      {"d:data", "D:DATA.GAM"},
      {"@:data", "@:DATA.GAM"},
      {"nosuch\\data", "NOSUCH\\DATA.GAM"},
      {"\\sub\\data", ""},
      {"sub/data", ""},
      {"c:sub\\.\\data", ""},
      {"scrn:", "SCRN:.GAM"},
      {"pipe:", "PIPE:.GAM"},
  };
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  // Needed for the answer "gam": without a dot it is a plain name, which must still get the
  // extension and open GAM.GAM.
  dir.write("GAM.GAM", kSmallInput);
  dir.write("SUB/DATA.GAM", kSmallInput);
  for (const Case& c : cases) {
    // The same answers serve both outcomes: the first empty line ends the run at the output
    // question when the name opened, or at the repeated input question when it did not.
    RunResult r = dir.run(c.typed + "\r\n\r\n\r\n");
    std::string expected = kStart + ask_input(c.typed);
    if (c.opened.empty()) {
      expected += ask_output("") + kEnd;
    } else {
      expected += input_failure(c.opened) + ask_input("") + kEnd;
    }
    EXPECT_EQ(r.out, expected) << c.typed;
    EXPECT_EQ(r.exit_code, 0) << c.typed;
  }
}

// The other tests store their input in capitals, which an upper-cased name would match directly.
// Here folder and file are in small letters on the host, so only a search that ignores case finds
// them.
TEST(ConversionRun, HostNamesAreFoundWithoutRegardToCase) {
  StartFolder dir;
  dir.write("sub/data.gam", kSmallInput);
  RunResult r = dir.run("SUB\\DATA\r\nout\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("SUB\\DATA") + ask_output("out") + kEnd);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
}

// Each output name leads back to the open input by another way: drive, root, slash, symbolic link
// or hard link. ABCDEFGH.GAMX and abcdefghijk.gam do not exist as such, but cut to eight
// characters and a three-character extension both become ABCDEFGH.GAM.
TEST(ConversionRun, TheOpenInputFileIsNeverTheOutput) {
  StartFolder dir;
  dir.write("ABCDEFGH.GAM", kSmallInput);
  dir.write("SUB/X.GAM", kSmallInput);
  ASSERT_EQ(symlink("ABCDEFGH.GAM", (dir.path() / "LINK.TXT").c_str()), 0);
  ASSERT_EQ(link((dir.path() / "ABCDEFGH.GAM").c_str(), (dir.path() / "HARD.TXT").c_str()), 0);
  for (std::string output :
       {"abcdefgh.gam", "C:\\ABCDEFGH.GAM", "\\abcdefgh.gam", "c:/abcdefgh.gam", "ABCDEFGH.GAMX",
        "link.txt", "hard.txt", "abcdefghijk.gam"}) {
    RunResult r = dir.run("abcdefgh\r\n" + output + "\r\n\r\n");
    EXPECT_NE(r.out.find("Unable to open the output file "), std::string::npos) << output;
    EXPECT_EQ(r.exit_code, 0);
    // The refusal has to come before the file is truncated; an opening that emptied it first and
    // compared afterwards would print the same message but fail here.
    EXPECT_EQ(dir.read("ABCDEFGH.GAM"), kSmallInput) << output;
  }
  // A file open for input may be opened for output on another run, and the
  // input of a sub-folder does not block a file of the same name elsewhere.
  RunResult r = dir.run("sub\\x\r\nx.gam\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("X.GAM"), kSmallTable);
}

// If the old file were overwritten without being cut, the rest of its 5000 x's would follow the
// table.
TEST(ConversionRun, ALongerOutputFileHoldsExactlyTheNewTable) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  dir.write("OUT.TXT", std::string(5000, 'x'));
  RunResult r = dir.run("data\r\nout.txt\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), kSmallTable);
}

// Three different causes fail in turn: a folder, a missing folder in the path, and the open input.
// Only the output question is repeated, and the input stays usable, as the complete table in OUT
// shows.
TEST(ConversionRun, FailedOutputOpeningsAskAgain) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  std::filesystem::create_directory(dir.path() / "ADIR");
  RunResult r = dir.run("data\r\nadir\r\nnosuch\\out\r\ndata.gam\r\nout\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("adir") + output_failure("ADIR") +
                       ask_output("nosuch\\out") + output_failure("NOSUCH\\OUT") +
                       ask_output("data.gam") + output_failure("DATA.GAM") + ask_output("out") +
                       kEnd);
  EXPECT_EQ(dir.read("OUT"), kSmallTable);
}

// A name that ends in a separator names a folder, never a file: a file of
// that name keeps its content and nothing is created.
TEST(ConversionRun, AnOutputNameEndingInASeparatorIsRefused) {
  struct Case {
    std::string typed, shown;
  };
  const Case cases[] = {
      {"out\\", "OUT\\"},            // OUT is a file
      {"out/", "OUT/"},              // OUT is a file
      {"new\\", "NEW\\"},            // nothing of that name
      {"sub\\out\\", "SUB\\OUT\\"},  // in a folder, where nothing is
      {"sub\\", "SUB\\"},            // the folder itself
      {"sub\\x\\..", "SUB\\X\\.."},  // the folder by way of ".."
  };
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  // Makes a dropped separator visible: "out\" taken as "out" would replace this content with the
  // table.
  dir.write("OUT", "other content");
  std::filesystem::create_directory(dir.path() / "SUB");
  for (const Case& c : cases) {
    RunResult r = dir.run("data\r\n" + c.typed + "\r\n\r\n");
    EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output(c.typed) + output_failure(c.shown) +
                         ask_output("") + kEnd)
        << c.typed;
    EXPECT_EQ(r.exit_code, 0) << c.typed;
    EXPECT_EQ(dir.read("OUT"), "other content") << c.typed;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DATA.GAM", "OUT", "SUB"})) << c.typed;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "SUB")) << c.typed;
  }
}

// Links inside the start folder, one to a folder and one to a file, must not lead out of it,
// either for reading or for creating a file.
TEST(ConversionRun, NothingIsReachedOutsideTheStartFolder) {
  StartFolder outside;
  outside.write("DATA.GAM", kSmallInput);
  StartFolder dir;
  ASSERT_EQ(symlink(outside.path().c_str(), (dir.path() / "OUT").c_str()), 0);
  ASSERT_EQ(symlink((outside.path() / "DATA.GAM").c_str(), (dir.path() / "ESCAPE.GAM").c_str()), 0);
  RunResult r = dir.run("escape\r\nout\\data\r\n\r\n");
  EXPECT_NE(r.out.find("Unable to open the input file ESCAPE.GAM"), std::string::npos);
  // The second run needs an input that opens, or it would never get to the output question.
  dir.write("DATA.GAM", kSmallInput);
  r = dir.run("data\r\nout\\new.txt\r\n\r\n");
  EXPECT_NE(r.out.find("Unable to open the output file OUT\\NEW.TXT"), std::string::npos);
  EXPECT_EQ(outside.entries(), std::vector<std::string>{"DATA.GAM"});
}

// The name is recognised in any case and even with an extension: both runs end normally, and
// neither leaves a NUL or NUL.TXT in the folder.
TEST(ConversionRun, ReservedDeviceNames) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("data\r\nnul\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("nul") + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  r = dir.run("data\r\nNul.txt\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"DATA.GAM"});
}

TEST(ConversionRun, ConsoleDeviceTakesTheTable) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("data\r\ncons:\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("cons:") + kSmallTable + kEnd);
}

// With no terminal on standard input or output the screen is redirected
// standard output, and what goes there is console output: the screen's line
// end, a CR, arrives as CR LF.
TEST(ConversionRun, ScreenDeviceOnRedirectedOutputEndsLinesWithCrLf) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  RunResult r = dir.run("data\r\nscrn:\r\n");
  EXPECT_EQ(r.out, kStart + ask_input("data") + ask_output("scrn:") + kSmallTable + kEnd);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"DATA.GAM"});
}

// The single keeps seven digits, so 123456789 becomes 1.234568E+08; 14.20 loses its last zero and
// 0.5 its leading one. With a magnitude of 0 the other columns are 50 and 0 whatever the angle,
// even -30.
TEST(ConversionRun, TheFrequencyIsWrittenAsItsSingle) {
  StartFolder dir;
  dir.write("DATA.GAM", "50\r\n14.20,0,0\r\n123456789,0,0\r\n0.5,0,-30\r\n");
  RunResult r = dir.run("data\r\nout\r\n");
  EXPECT_EQ(dir.read("OUT"), kHeading + "14.2,50,0\r\n1.234568E+08,50,0\r\n.5,50,0\r\n");
}

// The limit is a line of 80: 30 + 50 fills it exactly and stays, 30 + 51 does not fit, so the
// whole name moves to the next line and the message keeps its trailing blank.
TEST(ConversionRun, FailureLinesFollowTheFitRule) {
  StartFolder dir;
  std::string fits(46, 'A');   // with ".GAM": 50 characters after the 30 of the message
  std::string moves(47, 'A');  // 51 characters: past the line
  RunResult r = dir.run(fits + "\r\n" + moves + "\r\n\r\n");
  EXPECT_EQ(r.out, kStart + ask_input(fits) + "\r\nUnable to open the input file " + fits +
                       ".GAM\r\n\r\n" + ask_input(moves) +
                       "\r\nUnable to open the input file \r\n" + moves + ".GAM\r\n\r\n" +
                       ask_input("") + kEnd);
}

TEST(ConversionRun, EndsWithTheFatalReportOfAnEmptyInputFile) {
  StartFolder dir;
  dir.write("EMPTY.GAM", "");
  RunResult r = dir.run("empty\r\nout\r\n");
  std::string expected =
      kStart + ask_input("empty") + ask_output("out") + report("Input past end of file");
  // Must stop the test on a mismatch, because the next substr throws when the output is shorter
  // than the expected text.
  ASSERT_EQ(r.out.substr(0, expected.size()), expected);
  std::string address = r.out.substr(expected.size());
  // Four characters, a colon, four more and CR LF make 11. Only this form is checked, not the
  // address itself.
  EXPECT_EQ(address.size(), 11u);
  EXPECT_TRUE(address[4] == ':' && address.substr(9) == "\r\n") << address;
  EXPECT_EQ(r.exit_code, 255);
  // The heading is written before the first read of the input, so it is in the file although the
  // run fails.
  EXPECT_EQ(dir.read("OUT"), kHeading);
}

TEST(ConversionRun, ALongRedirectedLineLosesWholeGroupsOf16) {
  StartFolder dir;
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  RunResult r = dir.run(line + "\r\n\r\n");
  // Of 300 letters the first 240 (15 groups of 16) and the last 12 stay. Letters 240 to 287 are
  // lost, 48 in all or three groups, matching the three bells expected ahead of the echo.
  std::string kept = line.substr(0, 240) + line.substr(288);
  std::string name = kept;
  for (char& c : name) c = static_cast<char>(c - 32);
  EXPECT_EQ(r.out, kStart + kInputQuestion + "\a\a\a" + kept +
                       "\r\n\r\nUnable to open the input file \r\n" + name + ".GAM\r\n\r\n" +
                       ask_input("") + kEnd);
}

// In the first answer the backspace takes the x from "dax", and "ta" completes "data". In the
// second, Esc drops "zzz", two Lefts in "oxt" put the cursor on the x, and u overwrites it to give
// "out".
TEST(ConversionRun, EditingBytesFromRedirectedInput) {
  StartFolder dir;
  dir.write("DATA.GAM", kSmallInput);
  // Backspace, Esc, Tab, Left with overwrite, and a line feed that is passed over.
  RunResult r = dir.run(std::string("dax\bta\n\r\n") +
                        "zzz\x1b"
                        "oxt\x1d\x1du\x0e\t\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(ask_input("data")), std::string::npos) << r.out;
  EXPECT_TRUE(dir.exists("OUT"));
}

// Without a carriage return "data" is not an accepted answer: the run ends with the same fatal
// report and exit code 255 as for an empty input file.
TEST(ConversionRun, RedirectedInputThatEndsInsideAnAnswer) {
  StartFolder dir;
  RunResult r = dir.run("data");
  EXPECT_EQ(r.out.substr(0, kStart.size() + kInputQuestion.size()), kStart + kInputQuestion);
  EXPECT_NE(r.out.find(report("Input past end of file")), std::string::npos);
  EXPECT_EQ(r.exit_code, 255);
}

}  // namespace
}  // namespace kelvor::test
