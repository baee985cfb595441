#include "textio/line_echo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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
      out += f == 'A'   ? "<up" + n + ">"
             : f == 'B' ? "<down" + n + ">"
             : f == 'C' ? "<col" + n + ">"
                        : "<clear>";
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

// A character in the last column leaves the cursor after it: no blank and
// backspace that would start the next row (and scroll on the bottom row)
// before the next character does.
TEST(LineEcho, TypingAndWrappingAtTheLastColumn) {
  LineEcho echo(5, 8);  // 3 cells left on the first row
  EXPECT_EQ(tokens(echo.redraw("ab", 0, 0, 2)), "ab");
  EXPECT_EQ(tokens(echo.redraw("abc", 2, 2, 3)), "c");
  EXPECT_EQ(echo.column_after(), 8u);                    // after the last column
  EXPECT_EQ(tokens(echo.redraw("abcd", 3, 3, 4)), "d");  // the terminal wraps now
  EXPECT_EQ(echo.column_after(), 1u);
}

TEST(LineEcho, EditingAcrossTheWrap) {
  LineEcho echo(5, 8);
  echo.redraw("abcdef", 0, 0, 6);
  // Insert X at index 1 from the second row: up, column 6, rest of the line, back.
  EXPECT_EQ(tokens(echo.redraw("aXbcdef", 1, 6, 1)), "<up1><cr><col6>Xbcdef<up1><cr><col6>");
  // Cut the end from index 2: the old cells are erased.
  EXPECT_EQ(tokens(echo.redraw("aX", 2, 7, 2)), "<cr><col7><clear>");
}

// The cursor after the last column: every way there and away, and the one
// line end that follows.
TEST(LineEcho, TheDeferredWrap) {
  struct Case {
    const char* what;
    unsigned start;
    bool terminal_wraps;
    std::vector<std::string> steps;  // line,from,old,cursor as redraws, or a bare index as a move
    const char* last;                // bytes of the last step
    unsigned column;
    const char* line_end;
  };
  const Case cases[] = {
      {"filled row, Enter", 5, true, {"abc,0,0,3"}, "abc", 8, "\r\n"},
      // Left then End: the last cell written again, since the row below is not there yet.
      {"back to the end", 5, true, {"abc,0,0,3", "2"}, "<cr><col7>", 7, "\r\n"},
      {"back to the end", 5, true, {"abc,0,0,3", "2", "3"}, "c", 8, "\r\n"},
      {"home from after", 5, true, {"abc,0,0,3", "0"}, "<cr><col5>", 5, "\r\n"},
      // Out of the wrap before the erase, so that the last cell stays; then
      // back after it, where typing up to there left the cursor.
      {"cut back to the row end",
       5,
       true,
       {"abcd,0,0,4", "abc,3,4,3"},
       "<cr><clear><up1><cr><col7>c",
       8,
       "\r\n"},
      {"cut from after",
       5,
       true,
       {"abcde,0,0,5", "abc,3,5,3"},
       "<cr><clear><up1><cr><col7>c",
       8,
       "\r\n"},
      {"Del after Left",
       5,
       true,
       {"abcd,0,0,4", "3", "abc,3,4,3"},
       "<clear><up1><cr><col7>c",
       8,
       "\r\n"},
      {"question filled its row", 8, true, {}, "", 8, "\r\n"},
      {"question filled its row", 8, true, {"a,0,0,1"}, "a", 1, "\r\n"},
      // Back after the question's blank.
      {"question filled its row",
       8,
       true,
       {"a,0,0,1", ",0,1,0"},
       "<cr><clear><up1><cr><col7> ",
       8,
       "\r\n"},
      // A terminal wider than the line: the echo starts the next row itself.
      {"wide terminal", 5, false, {"abcd,0,0,4"}, "abc\r\nd", 1, "\r\n"},
      {"wide terminal", 5, false, {"abcd,0,0,4", "0"}, "<up1><cr><col5>", 5, "\r\n"},
      {"wide terminal", 5, false, {"abc,0,0,3", "0", "3"}, "<cr><col7>c", 8, "\r\n"},
      {"wide terminal", 8, false, {"ab,0,0,2"}, "\r\nab", 2, "\r\n"},
      {"wide terminal",
       5,
       false,
       {"abcd,0,0,4", "abc,3,4,3"},
       "<cr><clear><up1><cr><col7>c",
       8,
       "\r\n"},
  };
  for (const Case& c : cases) {
    LineEcho echo(c.start, 8, c.terminal_wraps);
    std::string last;
    for (const std::string& step : c.steps) {
      std::size_t comma = step.find(',');
      if (comma == std::string::npos) {
        last = echo.move_to(std::stoul(step));
        continue;
      }
      std::string line = step.substr(0, comma);
      std::size_t from, old, cursor;
      sscanf(step.c_str() + comma + 1, "%zu,%zu,%zu", &from, &old, &cursor);
      last = echo.redraw(line, from, old, cursor);
    }
    EXPECT_EQ(tokens(last), tokens(c.last)) << c.what << " after " << c.steps.size() << " steps";
    EXPECT_EQ(echo.column_after(), c.column) << c.what << " after " << c.steps.size() << " steps";
    EXPECT_EQ(echo.line_end(), c.line_end) << c.what << " after " << c.steps.size() << " steps";
  }
}

// Each byte is one cell, whatever it is.
TEST(LineEcho, BytesFromEightyHexAreOneCellEach) {
  LineEcho echo(0, 8);
  EXPECT_EQ(echo.redraw("\xC3\xA9\xC3\xA9"
                        "ABC",
                        0, 0, 7),
            "\u251C\u2310\u251C\u2310ABC");
  // Left, then insert Z at index 6: one cell left of the end.
  EXPECT_EQ(tokens(echo.redraw("\xC3\xA9\xC3\xA9"
                               "ABZ",
                               6, 7, 7)),
            "<cr><col6>Z");
  EXPECT_EQ(tokens(echo.redraw("\xC3\xA9\xC3\xA9", 4, 7, 4)), "<cr><col4><clear>");
}

}  // namespace
}  // namespace kelvor
