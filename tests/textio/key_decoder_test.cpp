#include "textio/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {
namespace {

// Keys as readable tokens: a typed character as 'c' (or #hh when not printable), other keys by
// name.
std::string token(Key key) {
  switch (key.code) {
    case KeyCode::kChar: {
      char text[8];
      if (key.ch >= 0x20 && key.ch < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", key.ch);
      } else {
        std::snprintf(text, sizeof text, "#%02x", key.ch);
      }
      return text;
    }
    case KeyCode::kEnter: return "Enter";
    case KeyCode::kBackspace: return "Backspace";
    case KeyCode::kDel: return "Del";
    case KeyCode::kLeft: return "Left";
    case KeyCode::kRight: return "Right";
    case KeyCode::kHome: return "Home";
    case KeyCode::kEnd: return "End";
    case KeyCode::kCtrlLeft: return "CtrlLeft";
    case KeyCode::kCtrlRight: return "CtrlRight";
    case KeyCode::kCtrlEnd: return "CtrlEnd";
    case KeyCode::kEsc: return "Esc";
    case KeyCode::kTab: return "Tab";
    case KeyCode::kIns: return "Ins";
    case KeyCode::kLineFeed: return "LineFeed";
    case KeyCode::kBreak: return "Break";
    case KeyCode::kCtrlT: return "CtrlT";
    case KeyCode::kFunction: return "F";
    case KeyCode::kRefused: return "Refused";
  }
  return "?";
}

void append(std::string& tokens, const DecodedKeys& keys) {
  for (Key key : keys) {
    if (!tokens.empty()) tokens += ' ';
    tokens += token(key);
  }
}

// Feeds the bytes one at a time (as a terminal read may split them anywhere) and, if asked, ends
// with the timeout the driver calls when no further byte comes.
std::string decode(KeyDecoder& decoder, std::string_view bytes, bool timeout = false) {
  std::string tokens;
  for (char c : bytes) append(tokens, decoder.feed(static_cast<unsigned char>(c)));
  if (timeout) append(tokens, decoder.timeout());
  return tokens;
}

struct Row {
  std::string_view bytes;
  const char* keys;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, row.bytes), row.keys) << "bytes: " << row.bytes.substr(1);
    EXPECT_FALSE(decoder.pending()) << "bytes: " << row.bytes.substr(1);
  }
}

TEST(KeyDecoder, SingleBytes) {
  using namespace std::string_view_literals;
  expect_rows({
      {"ab~ "sv, "'a' 'b' '~' ' '"},
      {"\x7f"sv, "Backspace"},
      {"\x08"sv, "Backspace"},
      {"\x03"sv, "Break"},
      {"\r\n\t"sv, "Enter LineFeed Tab"},
      {"\x15\x12\x14"sv, "Esc Ins CtrlT"},
      {"\x07\x0c\x1e\x1f\0"sv, "Refused Refused Refused Refused Refused"},
      {"\x01\x1a\x80\xff"sv, "#01 #1a #80 #ff"},
  });
}

TEST(KeyDecoder, KnownSequences) {
  expect_rows({
      {"\x1b[D", "Left"},         {"\x1b[C", "Right"},      {"\x1b[A", "Refused"},
      {"\x1b[B", "Refused"},      {"\x1bOD", "Left"},       {"\x1bOC", "Right"},
      {"\x1bOA", "Refused"},      {"\x1bOB", "Refused"},    {"\x1b[H", "Home"},
      {"\x1b[1~", "Home"},        {"\x1b[7~", "Home"},      {"\x1bOH", "Home"},
      {"\x1b[F", "End"},          {"\x1b[4~", "End"},       {"\x1b[8~", "End"},
      {"\x1bOF", "End"},          {"\x1b[2~", "Ins"},       {"\x1b[3~", "Del"},
      {"\x1b[5~", "Refused"},     {"\x1b[6~", "Refused"},   {"\x1b[1;5D", "CtrlLeft"},
      {"\x1b[1;5C", "CtrlRight"}, {"\x1b[1;5F", "CtrlEnd"}, {"\x1b[1;5H", "Refused"},
      {"\x1b[6;5~", "Refused"},
  });
}

TEST(KeyDecoder, FunctionKeys) {
  expect_rows({
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "F F F F"},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~", "F F F F F F"},
      {"\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~", "F F F F F F"},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", "F F F F F"},
      {"\x1b[16~\x1b[22~\x1b[10~\x1b[25~",
       "Refused Refused Refused Refused"},  // the gaps and the ends
      {"\x1b[[F\x1b[[a", "Refused Refused"},
  });
}

// Unknown and modified sequences are consumed whole: nothing of them is typed, and what follows is
// decoded.
TEST(KeyDecoder, OtherSequencesAreRefusedWhole) {
  expect_rows({
      {"\x1b[1;2Cx", "Refused 'x'"},              // Shift-Right
      {"\x1b[1;3Dx", "Refused 'x'"},              // Alt-Left
      {"\x1b[1;5Ax", "Refused 'x'"},              // Ctrl-Up
      {"\x1b[3;5~x", "Refused 'x'"},              // Ctrl-Del
      {"\x1b[5;5~x", "Refused 'x'"},              // Ctrl-PgUp
      {"\x1b[1Cx", "Refused 'x'"},                // a parameter the terminal never sends
      {"\x1b[200~x", "Refused 'x'"},              // bracketed paste start
      {"\x1b[?25hx", "Refused 'x'"},              // private parameters
      {"\x1b[1;2;3;4;5;6;7;8Xx", "Refused 'x'"},  // more parameter bytes than are kept
      {"\x1b[11;5~x", "Refused 'x'"},             // Ctrl-F1: not the bare form
      {"\x1b[1 qx", "Refused 'x'"},               // an intermediate byte
      {"\x1b[Zx", "Refused 'x'"},                 // Shift-Tab
      {"\x1bO2Px", "Refused 'x'"},                // modified F1 in the ESC O form
      {"\x1b[1[Ax", "Refused 'A' 'x'"},           // '[' is a final byte unless it comes first
      {"\x1bOxy", "Refused 'y'"},
      {"\x1bO~y", "Refused 'y'"},
  });
}

TEST(KeyDecoder, AVeryLongSequenceIsOneKey) {
  KeyDecoder decoder;
  const std::string bytes = "\x1b[" + std::string(1000, '1') + ";" + std::string(1000, ' ') + "Cx";
  EXPECT_EQ(decode(decoder, bytes), "Refused 'x'");
}

// A byte that cannot continue a sequence ends it and is then decoded itself: never swallowed.
TEST(KeyDecoder, BytesThatCannotContinue) {
  expect_rows({
      {"\x1b"
       "a",
       "Esc 'a'"},
      {"\x1b"
       "A",
       "Esc 'A'"},
      {"\x1b\x7f", "Esc Backspace"},
      {"\x1b\x03", "Esc Break"},
      {"\x1b\r", "Esc Enter"},
      {"\x1b\x1b[C", "Esc Right"},
      {"\x1b[1\x03", "Refused Break"},
      {"\x1b[1;5\x1b[D", "Refused Left"},
      {"\x1b[\x1b[C", "Refused Right"},
      {"\x1bO\r", "Refused Enter"},
      {"\x1b[[\x7f", "Refused Backspace"},
      {"\x1b[1\xe9", "Refused #e9"},
  });
  KeyDecoder decoder;
  EXPECT_EQ(decoder.feed(0x1b).count, 0u);
  const DecodedKeys keys = decoder.feed('a');
  ASSERT_EQ(keys.count, 2u) << "both keys come from the one byte";
  EXPECT_EQ(keys.keys[0].code, KeyCode::kEsc);
  EXPECT_EQ(keys.keys[1].code, KeyCode::kChar);
  EXPECT_EQ(keys.keys[1].ch, 'a');
}

// The driver waits for a further byte only while a sequence is pending; after every proper prefix
// of a key's sequence it must wait, after the whole sequence it must not.
TEST(KeyDecoder, PendingOnlyInsideASequence) {
  const std::vector<std::string_view> sequences = {"\x1b[D",      "\x1bOP",  "\x1b[1;5C",
                                                   "\x1b[24~",    "\x1b[[E", "\x1b[6;5~",
                                                   "\x1b[?1049h", "\x1bO2P"};
  for (std::string_view sequence : sequences) {
    KeyDecoder decoder;
    for (std::size_t i = 0; i + 1 < sequence.size(); ++i) {
      EXPECT_EQ(decoder.feed(static_cast<unsigned char>(sequence[i])).count, 0u)
          << sequence.substr(1);
      EXPECT_TRUE(decoder.pending()) << sequence.substr(1) << " after " << i + 1 << " bytes";
    }
    EXPECT_EQ(decoder.feed(static_cast<unsigned char>(sequence.back())).count, 1u)
        << sequence.substr(1);
    EXPECT_FALSE(decoder.pending()) << sequence.substr(1);
  }
  KeyDecoder decoder;
  decode(decoder, "abc\x7f\x03");
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, Timeout) {
  struct TimeoutRow {
    std::string_view bytes;
    const char* keys;
  };
  const std::vector<TimeoutRow> rows = {
      {"\x1b", "Esc"},  // the lone Esc key
      {"ab\x1b", "'a' 'b' Esc"}, {"\x1b\x1b", "Esc Esc"},
      {"\x1b[", "Refused"},  // an unfinished sequence is a special key, never typed
      {"\x1bO", "Refused"},      {"\x1b[1;5", "Refused"},
      {"\x1b[[", "Refused"},     {"ab", "'a' 'b'"},  // nothing pending: the timeout gives nothing
  };
  for (const TimeoutRow& row : rows) {
    KeyDecoder decoder;
    EXPECT_EQ(decode(decoder, row.bytes, true), row.keys) << "bytes: " << row.bytes;
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decode(decoder, "[A"), "'[' 'A'") << "after the timeout, bytes are plain again";
  }
}

TEST(KeyDecoder, ResetForgetsAPendingSequence) {
  KeyDecoder decoder;
  decode(decoder, "\x1b[1;");
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decode(decoder, "5C"), "'5' 'C'");
}

}  // namespace
}  // namespace kelvor
