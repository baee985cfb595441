#include "textio/line_echo.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// Escape sequences as readable tokens: <up1> <down2> <col5> <cr> <clear> <bs>.
std::string tokens(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      std::string n;
      while (j < bytes.size() && isdigit(static_cast<unsigned char>(bytes[j]))) n += bytes[j++];
      char f = bytes[j];
      out += f == 'A' ? "<up" + n + ">" : f == 'B' ? "<down" + n + ">" : f == 'C' ? "<col" + n + ">" : "<clear>";
      i = j;
    } else if (bytes[i] == '\r') {
      out += "<cr>";
    } else if (bytes[i] == '\b') {
      out += "<bs>";
    } else {
      out += bytes[i];
    }
  }
  return out;
}

TEST(LineEcho, TypingAndWrappingAtTheLastColumn) {
  LineEcho echo(5, 8);  // 3 cells left on the first row
  EXPECT_EQ(tokens(echo.redraw("ab", 0, 0, 2)), "ab");
  EXPECT_EQ(tokens(echo.redraw("abc", 2, 2, 3)), "c <bs>");  // out of the deferred wrap
  EXPECT_EQ(tokens(echo.redraw("abcd", 3, 3, 4)), "d");
  EXPECT_EQ(echo.column_after(4, 4), 1u);
}

TEST(LineEcho, EditingAcrossTheWrap) {
  LineEcho echo(5, 8);
  echo.redraw("abcdef", 0, 0, 6);
  // Insert X at index 1 from the second row: up, column 6, rest of the line, back.
  EXPECT_EQ(tokens(echo.redraw("aXbcdef", 1, 6, 1)), "<up1><cr><col6>Xbcdef<up1><cr><col6>");
  // Cut the end from index 2: the old cells are erased.
  EXPECT_EQ(tokens(echo.redraw("aX", 2, 7, 2)), "<cr><col7><clear>");
}

TEST(LineEcho, LineEndsAfterALineThatFilledItsRow) {
  LineEcho echo(5, 8);
  echo.redraw("abc", 0, 0, 3);
  EXPECT_EQ(echo.column_after(3, 3), 8u);  // the cursor has passed the last column
  EXPECT_EQ(echo.line_end(3, 3), "\r");    // so the line end moves only once
  EXPECT_EQ(echo.line_end(1, 3), "\r\n");
  EXPECT_EQ(LineEcho(8, 8).begin(), " \b");
}

TEST(CutAnswer, OneTextOrRefused) {
  struct Case {
    const char* line;
    const char* text;  // nullptr: refused
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"data", "data"},
      {"  data  ", "data"},
      {"my data.gam", "my data.gam"},
      {"\" data \"", " data "},
      {"\"\"", ""},
      {"\"a,b\"", "a,b"},
      {"\"data", "data"},
      {"\t\ndata", "data"},
      {"\"x\"  \t", "x"},
      {"a,b", nullptr},
      {"data,", nullptr},
      {"\"x\"y", nullptr},
      {"ab\"c", "ab\"c"},
      {"data\t", "data\t"},
  };
  for (const Case& c : cases) {
    std::string text;
    bool accepted = cut_answer(c.line, text);
    EXPECT_EQ(accepted, c.text != nullptr) << c.line;
    if (accepted && c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.line;
    }
  }
}

}  // namespace
}  // namespace kelvor
