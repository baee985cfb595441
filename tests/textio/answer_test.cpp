/*
 * Runs cut_answer over a table of input lines, checking which are accepted and the exact text each
 * yields.
 */
#include "textio/answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

TEST(CutAnswer, OneTextOrRefused) {
  struct Case {
    const char* line;
    const char* text;  // nullptr: refused
  };
  // Quotes keep blanks and commas, even with the closing quote missing; unquoted, trailing spaces
  // go but a trailing tab stays.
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
    // A line wrongly accepted has a null text here, which must not reach the string comparison.
    if (accepted && c.text != nullptr) {
      EXPECT_EQ(text, c.text) << c.line;
    }
  }
}

}  // namespace
}  // namespace kelvor
