/*
 * Feeds scripted keys to a LineEditor and checks the line, cursor, insert mode and beeps that
 * result. A script is a list of steps that keys_of flattens into keys; run passes them to the
 * editor one by one, and expect_case compares the final state with a table row. Typed characters
 * wait in the editor before they reach the line, so what a test sees depends on when commit runs:
 * after each key for a keyboard, or when the editor itself decides for redirected input. The last
 * test checks key_of_byte, the mapping on which the byte scripts rest.
 */
#include "textio/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {
namespace {

using Result = LineEditor::Result;

// A step of a key script: bytes taken as keys by key_of_byte, or one key that has no byte (Del, F1,
// Up).
struct Step {
  // Implicit, so that a script reads as text and key names.  A step only views its bytes: the
  // script's strings outlive the keys_of call that reads them.
  Step(const char* bytes) : bytes(bytes) {}
  // Carries an explicit length, so a script can hold a NUL byte as std::string_view("\0", 1); the
  // const char* constructor would stop at it and give no key.
  Step(std::string_view bytes) : bytes(bytes) {}
  Step(const std::string& bytes) : bytes(bytes) {}
  Step(KeyCode code) : code(code), has_code(true) {}
  std::string_view bytes;
  KeyCode code = KeyCode::kChar;
  // Tells a key step from a byte step. Neither of the other fields can: code defaults to kChar,
  // and an empty byte string is a valid step that gives no keys.
  bool has_code = false;
};

// Flattens the steps in order: a key step gives one key, a byte step one key for each byte. For
// example {"ab", kLeft, KeyCode::kDel} becomes four keys.
std::vector<Key> keys_of(std::initializer_list<Step> steps) {
  std::vector<Key> keys;
  for (const Step& step : steps) {
    if (step.has_code) {
      keys.push_back({step.code});
    } else {
      // Plain char may be signed, so the cast is what makes the byte "\xff" arrive as 255 instead
      // of a negative number.
      for (char c : step.bytes) keys.push_back(key_of_byte(static_cast<unsigned char>(c)));
    }
  }
  return keys;
}

// How the keys reach the editor: from the keyboard, typed one at a time with a pause after each
// (the driver commits whenever no key is waiting), or from redirected standard input (nothing
// commits but the editor).
enum class Source { kKeyboard, kRedirected };

// Totals over one run. Beeps come from three places: a kBeep from feed, a beep still due when
// Enter or break ends the line, and a kBeep from the commit after a key.
struct Outcome {
  int beeps = 0;
  int enters = 0;
  int breaks = 0;
};

// Neither resets the editor nor stops at Enter or break, so calls can be chained on one editor:
// several tests fill the line as a keyboard and then leave characters waiting as redirected input.
Outcome run(LineEditor& editor, const std::vector<Key>& keys, Source source) {
  Outcome outcome;
  for (Key key : keys) {
    switch (editor.feed(key)) {
      case Result::kBeep: ++outcome.beeps; break;
      case Result::kEnter:
        outcome.enters++;
        // The result kEnter leaves no room for kBeep, so a group refused by this very key shows up
        // only here; the bool adds 0 or 1.
        outcome.beeps += editor.beep_before_end();
        break;
      case Result::kBreak:
        outcome.breaks++;
        outcome.beeps += editor.beep_before_end();
        break;
      case Result::kContinue: break;
    }
    // The order of the operands matters: commit has a side effect and must not run for redirected
    // input, where the characters have to stay waiting.
    if (source == Source::kKeyboard && editor.commit() == Result::kBeep) ++outcome.beeps;
  }
  return outcome;
}

// Each key is a one-byte string, so it passes through key_of_byte as typed input would; \x1d is
// 29, which maps to kLeft. Keeping the keys apart from the text also matters because a hex escape
// takes in all hex digits that follow it: "\x1d" directly followed by "ab" in one literal would be
// a different escape.
constexpr char kLeft[] = "\x1d";
constexpr char kRight[] = "\x1c";
constexpr char kHome[] = "\x0b";
constexpr char kEnd[] = "\x0e";
constexpr char kBs[] = "\x08";
constexpr char kIns[] = "\x12";
constexpr char kTab[] = "\x09";

// One script and the state expected after its last character has been committed. The name labels a
// failed check, and rows that expect no beep leave out the last field.
struct EditCase {
  const char* name;
  std::vector<Key> keys;
  std::string line;
  std::size_t cursor;
  bool insert;
  int beeps = 0;
};

// Starts from a new editor, so rows don't affect each other. For keyboard input run has already
// committed after the last key, and the commit below finds nothing waiting.
void expect_case(const EditCase& c, Source source) {
  LineEditor editor;
  Outcome outcome = run(editor, c.keys, source);
  // Enter would put in what is still waiting from redirected input.
  if (editor.commit() == Result::kBeep) ++outcome.beeps;
  EXPECT_EQ(editor.line(), c.line) << c.name;
  EXPECT_EQ(editor.cursor(), c.cursor) << c.name;
  EXPECT_EQ(editor.insert_mode(), c.insert) << c.name;
  EXPECT_EQ(outcome.beeps, c.beeps) << c.name;
}

// Keys that behave the same whether or not the typed characters wait before they reach the line.
TEST(LineEditor, EditingKeys) {
  // Some rows traced: in "Backspace keeps insert mode" the cursor stands at 1, Backspace removes
  // the a and moves it to 0, and "xy" goes in before "bcd". In "Tab overwrites" the cursor goes
  // from 1 to 8, so seven blanks replace b to h and "ij" stays. "refused keys beep" expects 6:
  // bytes 7, 12, 30, 31 and 0, and the kRefused key.
  const std::vector<EditCase> cases = {
      {"typing appends", keys_of({"abc"}), "abc", 3, false},
      {"overwrite replaces under the cursor", keys_of({"abcd", kHome, "xy"}), "xycd", 2, false},
      {"overwrite past the end appends", keys_of({"ab", kLeft, "xyz"}), "axyz", 4, false},
      {"insert moves the rest right", keys_of({"abcd", kHome, kIns, "xy"}), "xyabcd", 2, true},
      {"Ins twice is overwrite again", keys_of({"abcd", kHome, kIns, kIns, "x"}), "xbcd", 1, false},
      {"Backspace deletes before the cursor", keys_of({"abcd", kLeft, kBs}), "abd", 2, false},
      {"Backspace at the start deletes under the cursor", keys_of({"abc", kHome, kBs}), "bc", 0,
       false},
      {"Backspace on an empty line does nothing", keys_of({kBs}), "", 0, false},
      {"Backspace keeps insert mode", keys_of({"abcd", kHome, kRight, kIns, kBs, "xy"}), "xybcd", 2,
       true},
      {"Del deletes under the cursor", keys_of({"abc", kHome, KeyCode::kDel}), "bc", 0, false},
      {"Del at the end does nothing", keys_of({"abc", KeyCode::kDel}), "abc", 3, false},
      {"Del keeps insert mode", keys_of({"abc", kHome, kIns, KeyCode::kDel, "x"}), "xbc", 1, true},
      {"Left at the start does nothing", keys_of({"ab", kHome, kLeft}), "ab", 0, false},
      {"Left sets overwrite", keys_of({"abcd", kIns, kLeft, "x"}), "abcx", 4, false},
      {"Right moves over a character", keys_of({"ab", kHome, kRight, "x"}), "ax", 2, false},
      {"Right at the end adds a blank", keys_of({"ab", kRight, kRight}), "ab  ", 4, false},
      {"Right sets overwrite", keys_of({"abc", kHome, kIns, kRight, "x"}), "axc", 2, false},
      {"Home and End", keys_of({"abc", kHome, "x", kEnd, "y"}), "xbcy", 4, false},
      {"Home sets overwrite", keys_of({"abc", kIns, kHome, "x"}), "xbc", 1, false},
      {"End sets overwrite", keys_of({"abc", kHome, kIns, kEnd}), "abc", 3, false},
      {"Ctrl-End cuts from the cursor", keys_of({"abcdef", kHome, kRight, kRight, "\x05"}), "ab", 2,
       false},
      {"Ctrl-End sets overwrite", keys_of({"abcdef", kLeft, kLeft, kIns, "\x05"}), "abcd", 4,
       false},
      {"Esc clears the line", keys_of({"abc", kLeft, "\x1b"}), "", 0, false},
      {"Ctrl-U clears and sets overwrite", keys_of({"abc", kIns, "\x15", "x"}), "x", 1, false},
      {"Tab to the next multiple of 8", keys_of({"ab", kTab, "c"}), "ab      c", 9, false},
      {"Tab at a multiple of 8 gives 8", keys_of({"abcdefgh", kTab}), "abcdefgh        ", 16,
       false},
      {"Tab overwrites", keys_of({"abcdefghij", kHome, kRight, kTab}), "a       ij", 8, false},
      {"Tab inserts in insert mode", keys_of({"abc", kHome, kIns, "x", kTab}), "x       abc", 8,
       true},
      {"line feed is ignored and sets overwrite", keys_of({"ab", kHome, kIns, "\n", "x"}), "xb", 1,
       false},
      {"Ctrl-T changes nothing", keys_of({"ab", kHome, kIns, "\x14", "x"}), "xab", 1, true},
      {"F-keys are ignored without a beep", keys_of({"ab", KeyCode::kFunction, "c"}), "abc", 3,
       false},
      {"refused keys beep",
       keys_of({"a", "\x07", "\x0c", "\x1e", "\x1f", std::string_view("\0", 1), KeyCode::kRefused,
                "b"}),
       "ab", 2, false, 6},
      {"refused keys keep insert mode", keys_of({"ab", kHome, kIns, "\x07", "x"}), "xab", 1, true,
       1},
      {"control bytes and 127 are typed", keys_of({"\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f\xff"}),
       "\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f\xff", 10, false},
  };
  // Running each row both ways shows that grouping makes no difference here; the scripts are short
  // enough that no group reaches the length limit.
  for (const EditCase& c : cases) {
    expect_case(c, Source::kKeyboard);
    expect_case(c, Source::kRedirected);
  }
}

// A word is a run of ASCII letters and digits; bytes of 128 and above are not letters.
TEST(LineEditor, WordMoves) {
  constexpr char kWordLeft[] = "\x02";
  constexpr char kWordRight[] = "\x06";
  // The cursor starts at the end of the typed text. A move left skips non-word characters and then
  // the word: from 10 in "one two.,;" it lands on 4. A move right skips the rest of the word and
  // then the gap: from 1 in "a  ,b" it passes two blanks and the comma to 4. The literal with \xe9
  // is split because the c and d after it would count as hex digits.
  const std::vector<EditCase> cases = {
      {"left to the start of the previous word", keys_of({"one two", kWordLeft}), "one two", 4,
       false},
      {"left over trailing non-word characters", keys_of({"one two.,;", kWordLeft}), "one two.,;",
       4, false},
      {"left from inside a word to its start", keys_of({"one two", kLeft, kWordLeft}), "one two", 4,
       false},
      {"left twice", keys_of({"one two", kWordLeft, kWordLeft}), "one two", 0, false},
      {"left with no word before goes to 0", keys_of({"  ..", kWordLeft}), "  ..", 0, false},
      {"left: digits are word characters", keys_of({"ab 12x9", kWordLeft}), "ab 12x9", 3, false},
      {"left: high bytes separate words",
       keys_of({"ab\xe9"
                "cd",
                kWordLeft}),
       "ab\xe9"
       "cd",
       3, false},
      {"right to the next word", keys_of({"one two", kHome, kWordRight}), "one two", 4, false},
      {"right from a gap", keys_of({"a  ,b", kHome, kRight, kWordRight}), "a  ,b", 4, false},
      {"right from the last word to the end", keys_of({"one two", kHome, kWordRight, kWordRight}),
       "one two", 7, false},
      {"right at the end does nothing", keys_of({"one", kWordRight}), "one", 3, false},
      {"word moves set overwrite", keys_of({"one two", kIns, kWordLeft, "X"}), "one Xwo", 5, false},
  };
  for (const EditCase& c : cases) expect_case(c, Source::kKeyboard);
}

// Enter and break both put in what is waiting and switch to overwrite, but Enter keeps the cursor
// where it is while break moves it to the end.
TEST(LineEditor, EnterAndBreak) {
  LineEditor editor;
  run(editor, keys_of({"abc", kLeft, kIns}), Source::kRedirected);
  EXPECT_EQ(editor.feed(key_of_byte(13)), Result::kEnter);
  EXPECT_FALSE(editor.beep_before_end());
  EXPECT_EQ(editor.line(), "abc");
  EXPECT_EQ(editor.cursor(), 2u) << "Enter leaves the cursor where it was";
  EXPECT_FALSE(editor.insert_mode());

  // The ended line stays readable after Enter, as the checks above rely on, so the next line has
  // to begin with a reset.
  editor.reset();
  // Home puts in "abc"; "xy" is still waiting when break arrives. Inserted at 0 it leaves the
  // cursor at 2, so the 5 expected below comes from break itself.
  run(editor, keys_of({"abc", kHome, kIns, "xy"}), Source::kRedirected);
  EXPECT_EQ(editor.feed(key_of_byte(3)), Result::kBreak);
  EXPECT_EQ(editor.line(), "xyabc") << "the waiting characters went in, in insert mode";
  EXPECT_EQ(editor.cursor(), 5u) << "break puts the cursor at the end of the line";
  EXPECT_FALSE(editor.insert_mode());
}

TEST(LineEditor, ResetStartsAnEmptyLine) {
  LineEditor editor;
  // Leaves something in each part of the state: "abc" in the line, a change mark, insert mode on,
  // and "de" waiting.
  run(editor, keys_of({"abc", kIns, "de"}), Source::kRedirected);
  editor.reset();
  EXPECT_EQ(editor.line(), "");
  EXPECT_EQ(editor.cursor(), 0u);
  EXPECT_FALSE(editor.insert_mode());
  EXPECT_EQ(editor.waiting(), 0u);
  EXPECT_EQ(editor.take_changed_from(), LineEditor::npos);
  // Committing after the reset shows that the waiting "de" was dropped; had it been kept, it would
  // appear in the new line now.
  EXPECT_EQ(editor.commit(), Result::kContinue);
  EXPECT_EQ(editor.line(), "");
}

// Repeats a to z, so neighbouring characters differ and a lost or shifted group shows in a
// comparison. A shorter result is a prefix of a longer one: letters(250) equals the first 250
// characters of letters(300).
std::string letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Typed characters wait and reach the line in groups; a group that would pass 255 is refused whole.
TEST(LineEditor, GroupsAndTheLengthLimit) {
  const std::string text300 = letters(300);
  {
    SCOPED_TRACE("300 characters and CR from redirected input: the first 240, then the last 12");
    LineEditor editor;
    // Groups hold 16 characters. Fifteen of them fill 240; a sixteenth would make 256, so it is
    // refused, as are the next two, which gives 3 beeps and drops characters 240 to 287. The last
    // 12 are waiting when CR comes and fit: 240 + 12 = 252.
    const Outcome outcome = run(editor, keys_of({text300, "\r"}), Source::kRedirected);
    EXPECT_EQ(editor.line(), text300.substr(0, 240) + text300.substr(288));
    EXPECT_EQ(editor.line().size(), 252u);
    EXPECT_EQ(outcome.beeps, 3);
    EXPECT_EQ(outcome.enters, 1);
  }
  {
    SCOPED_TRACE("typed at the keyboard: 255 characters, the 256th refused with one beep");
    LineEditor editor;
    // The commit after each key makes groups of one character, so the line can fill to exactly
    // 255, where whole groups of 16 stop at 240.
    const Outcome outcome = run(editor, keys_of({text300.substr(0, 257)}), Source::kKeyboard);
    EXPECT_EQ(editor.line(), text300.substr(0, 255));
    EXPECT_EQ(outcome.beeps, 2);  // the 256th and the 257th
  }
  {
    SCOPED_TRACE("the 16th waiting character commits the group at once");
    LineEditor editor;
    // Calls feed directly, not through run, to check the result for each character and to keep any
    // commit from coming in between.
    for (char c : text300.substr(0, 15)) EXPECT_EQ(editor.feed(key_of_byte(c)), Result::kContinue);
    EXPECT_EQ(editor.line(), "");
    EXPECT_EQ(editor.waiting(), 15u);
    EXPECT_EQ(editor.feed(key_of_byte('z')), Result::kContinue);
    EXPECT_EQ(editor.line(), text300.substr(0, 15) + "z");
    EXPECT_EQ(editor.waiting(), 0u);
  }
  {
    SCOPED_TRACE("a refused 16th character reports the beep");
    LineEditor editor;
    run(editor, keys_of({text300.substr(0, 250)}), Source::kKeyboard);
    // Fifteen more characters only wait, although 250 + 15 is already past 255; the limit is
    // checked when the group goes in, which the sixteenth triggers.
    for (int i = 0; i < 15; ++i) editor.feed(key_of_byte('x'));
    EXPECT_EQ(editor.feed(key_of_byte('x')), Result::kBeep);
    EXPECT_EQ(editor.line(), text300.substr(0, 250));
    EXPECT_EQ(editor.waiting(), 0u);
  }

  const std::string full = text300.substr(0, 255);
  // What counts is the length after the edit, so overwriting in a full line works and inserting
  // does not. At cursor 250 the next multiple of 8 is 256, so Tab needs six blanks; five would
  // fit, but none goes in.
  const std::vector<EditCase> at_the_limit = {
      {"overwrite in a full line is allowed", keys_of({full, kHome, "XY"}), "XY" + full.substr(2),
       2, false},
      {"overwrite up to the last character", keys_of({full, kLeft, "X"}), full.substr(0, 254) + "X",
       255, false},
      {"insert into a full line beeps", keys_of({full, kHome, kIns, "X"}), full, 0, true, 1},
      {"Right at the end of a full line beeps", keys_of({full, kRight}), full, 255, false, 1},
      {"Tab past 255 is refused whole", keys_of({full.substr(0, 250), kTab}), full.substr(0, 250),
       250, false, 1},
      {"Tab overwrites inside a full line", keys_of({full, kHome, kTab}),
       "        " + full.substr(8), 8, false},
  };
  for (const EditCase& c : at_the_limit) {
    expect_case(c, Source::kKeyboard);
  }
}

// Every key that is not typed first puts the waiting group in, with the mode it was typed in, and
// acts even when that group is refused.
TEST(LineEditor, KeysCommitTheWaitingGroupFirst) {
  {
    SCOPED_TRACE("Left moves from after the group");
    LineEditor editor;
    // Left puts in "abc" with the cursor at 3 and then moves it to 2. The x stays waiting, so it
    // replaces the c only after the explicit commit.
    run(editor, keys_of({"abc", kLeft, "x"}), Source::kRedirected);
    EXPECT_EQ(editor.line(), "abc");
    EXPECT_EQ(editor.cursor(), 2u);
    EXPECT_EQ(editor.waiting(), 1u);
    editor.commit();
    EXPECT_EQ(editor.line(), "abx");
  }
  {
    SCOPED_TRACE("characters waiting in insert mode are inserted though Home then sets overwrite");
    LineEditor editor;
    // The second Home inserts "xy", giving "xyabcd", before it moves to 0 and sets overwrite; z
    // then replaces the x. Switching the mode first would have overwritten the a and b.
    run(editor, keys_of({"abcd", kHome, kIns, "xy", kHome, "z"}), Source::kRedirected);
    editor.commit();
    EXPECT_EQ(editor.line(), "zyabcd");
  }
  {
    SCOPED_TRACE("Tab counts from the cursor after the group");
    LineEditor editor;
    // The group must go in before the distance is worked out: from 3 to 8 is five blanks, while
    // counting from 0 would give eight. CR puts in anything that still waits.
    run(editor, keys_of({"abc", kTab, "\r"}), Source::kRedirected);
    EXPECT_EQ(editor.line(), "abc     ");
  }
  {
    SCOPED_TRACE("a refused group beeps for the key, which still acts");
    LineEditor editor;
    run(editor, keys_of({letters(250)}), Source::kKeyboard);
    // Sets up a group that is bound to be refused: ten characters are too few to go in by
    // themselves, and 250 + 10 is past 255.
    run(editor, keys_of({"0123456789"}), Source::kRedirected);
    EXPECT_EQ(editor.feed(key_of_byte(11)), Result::kBeep);
    EXPECT_EQ(editor.line(), letters(250));
    EXPECT_EQ(editor.cursor(), 0u);
  }
  {
    SCOPED_TRACE("a refused key after a refused group beeps once");
    LineEditor editor;
    run(editor, keys_of({letters(250)}), Source::kKeyboard);
    run(editor, keys_of({"0123456789"}), Source::kRedirected);
    // There are two reasons to beep, the group and the key itself, but one feed returns one
    // result. The refused group is dropped, not kept for another try.
    EXPECT_EQ(editor.feed(key_of_byte(7)), Result::kBeep);
    EXPECT_EQ(editor.waiting(), 0u);
  }
  {
    SCOPED_TRACE("Enter after a refused group ends the line with a beep due");
    LineEditor editor;
    run(editor, keys_of({letters(250)}), Source::kKeyboard);
    run(editor, keys_of({"0123456789"}), Source::kRedirected);
    // The caller has to learn that the line ended, so the result is kEnter and the beep is kept
    // aside until reset clears it.
    EXPECT_EQ(editor.feed(key_of_byte(13)), Result::kEnter);
    EXPECT_TRUE(editor.beep_before_end());
    EXPECT_EQ(editor.line(), letters(250));
    editor.reset();
    EXPECT_FALSE(editor.beep_before_end());
  }
  {
    SCOPED_TRACE("Right at the end queues its blank with the characters after it");
    LineEditor editor;
    // Right puts in "ab" and, being at the end, adds a blank to the waiting characters instead of
    // the line. Blank, c and d make the three waiting.
    run(editor, keys_of({"ab", kRight, "cd"}), Source::kRedirected);
    EXPECT_EQ(editor.line(), "ab");
    EXPECT_EQ(editor.waiting(), 3u);
    EXPECT_EQ(editor.commit(), Result::kContinue);
    EXPECT_EQ(editor.line(), "ab cd");
  }
}

// The renderer redraws from the lowest index that differs from what it was last told.
TEST(LineEditor, ChangedFrom) {
  // take_changed_from returns the lowest changed index and clears it, so a second call without an
  // edit in between returns npos.
  LineEditor editor;
  EXPECT_EQ(editor.take_changed_from(), LineEditor::npos);
  run(editor, keys_of({"abcdef"}), Source::kKeyboard);
  EXPECT_EQ(editor.take_changed_from(), 0u);
  EXPECT_EQ(editor.take_changed_from(), LineEditor::npos) << "the mark is cleared";

  struct Row {
    const char* name;
    std::vector<Key> keys;
    std::size_t from;
  };
  // Each row edits "abcdef" with the cursor at 6. Inserting b at 1 gives "abbcdef": index 1 still
  // holds b, and the first difference is at 2. Backspace from cursor 4 removes the d at 3, giving
  // "abcef", which differs from 3 on. Backspace at the end changes no remaining byte, so the mark
  // is the new length, 5.
  const std::vector<Row> rows = {
      {"cursor moves change nothing", keys_of({kHome, kRight, "\x06", kEnd}), LineEditor::npos},
      {"overwriting with the same byte changes nothing", keys_of({kHome, "ab"}), LineEditor::npos},
      {"overwrite from the first different byte", keys_of({kHome, "abX"}), 2},
      {"insert", keys_of({kHome, kRight, kIns, "Q"}), 1},
      {"insert of a byte equal to the one it pushes", keys_of({kHome, kRight, kIns, "b"}), 2},
      {"appending", keys_of({"gh"}), 6},
      {"Backspace at the end: only shorter, the new length", keys_of({kBs}), 5},
      {"Backspace inside", keys_of({kLeft, kLeft, kBs}), 3},
      {"Ctrl-End", keys_of({kHome, kRight, "\x05"}), 1},
      {"Esc", keys_of({"\x1b"}), 0},
      {"a refused group changes nothing", keys_of({"\x07"}), LineEditor::npos},
  };
  for (const Row& row : rows) {
    editor.reset();
    run(editor, keys_of({"abcdef"}), Source::kKeyboard);
    // Discards the mark left by typing the starting text; otherwise its 0 would hide the index
    // that the row is about.
    editor.take_changed_from();
    run(editor, row.keys, Source::kKeyboard);
    EXPECT_EQ(editor.take_changed_from(), row.from) << row.name;
  }
}

TEST(KeyOfByte, EveryByte) {
  // Lists the bytes that are not plain characters; whatever is absent is expected to be kChar.
  // Bytes 21 and 27 share kEsc.
  const std::vector<std::pair<unsigned char, KeyCode>> special = {
      {0, KeyCode::kRefused},   {2, KeyCode::kCtrlLeft},  {3, KeyCode::kBreak},
      {5, KeyCode::kCtrlEnd},   {6, KeyCode::kCtrlRight}, {7, KeyCode::kRefused},
      {8, KeyCode::kBackspace}, {9, KeyCode::kTab},       {10, KeyCode::kLineFeed},
      {11, KeyCode::kHome},     {12, KeyCode::kRefused},  {13, KeyCode::kEnter},
      {14, KeyCode::kEnd},      {18, KeyCode::kIns},      {20, KeyCode::kCtrlT},
      {21, KeyCode::kEsc},      {27, KeyCode::kEsc},      {28, KeyCode::kRight},
      {29, KeyCode::kLeft},     {30, KeyCode::kRefused},  {31, KeyCode::kRefused},
  };
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    KeyCode expected = KeyCode::kChar;
    for (const auto& [s, code] : special) {
      if (s == byte) expected = code;
    }
    const Key key = key_of_byte(byte);
    EXPECT_EQ(key.code, expected) << "byte " << b;
    // The character is checked only for typed keys; for the others the test leaves the value of ch
    // open.
    if (expected == KeyCode::kChar) {
      EXPECT_EQ(key.ch, byte) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace kelvor
