// Names as text for others' UTF-8 lines: valid UTF-8, no control character.
#include "gamtool/name_text.h"

#include <gtest/gtest.h>

namespace gamtool::test {
namespace {

TEST(NameText, ValidUtf8WithoutControlCharacters) {
  struct Case {
    std::string name;
    std::string text;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"data.GAM", "data.GAM"},
      {"ring slot measured.GAM", "ring slot measured.GAM"},
      {"caf\xC3\xA9.GAM", "caf\xC3\xA9.GAM"},  // UTF-8 stays
      {"caf\xE9.GAM", "caf" + fffd + ".GAM"},  // Latin-1 does not
      {"a\nb", "a" + fffd + "b"},              // no line end
      {"a\r\x1B[2Jb\x7F", "a" + fffd + fffd + "[2Jb" + fffd},
      {"\xC2\x9B"
       "31m",
       fffd + "31m"},                                   // C1 control, though valid UTF-8
      {"\xC0\xAF", fffd + fffd},                        // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF0\x9F\x93\xA1", "\xF0\x9F\x93\xA1"},         // beyond the first plane
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"\xE2\x82", fffd + fffd},                        // cut short
      {std::string("a\0b", 3), "a" + fffd + "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_text(c.name), c.text) << c.name;
}

}  // namespace
}  // namespace gamtool::test
