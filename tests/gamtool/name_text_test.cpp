// Names as text for others' UTF-8 lines (valid UTF-8, no control character)
// and for pictures (every byte shown as kelvor's screen shows it).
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

// For a picture: every byte kept, as its own character or as the glyph of kelvor's screen.
TEST(NameText, OnThePictureAsOnKelvorsScreen) {
  const struct {
    const char* what;
    std::string bytes, text;
  } cases[] = {
      {"plain ASCII", "SAMPLE.GAM", "SAMPLE.GAM"},
      {"UTF-8 kept", "caf\xC3\xA9 \xCE\x93.GAM", "caf\xC3\xA9 \xCE\x93.GAM"},
      {"a four-byte character kept", "\xF0\x9F\x93\xA1.GAM", "\xF0\x9F\x93\xA1.GAM"},
      {"Latin-1 e acute: code page 437's theta", "caf\xE9.GAM", "caf\xCE\x98.GAM"},
      {"a lone continuation byte", "a\x80z", "a\xC3\x87z"},
      {"a sequence cut short", "a\xC3", "a\xE2\x94\x9C"},
      {"an overlong slash, byte by byte", "\xC0\xAF", "\xE2\x94\x94\xC2\xBB"},
      {"a surrogate, byte by byte", "\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87"},
      {"a line feed and a tab as their glyphs", "a\nb\tc",
       "a\xE2\x97\x99"
       "b\xE2\x97\x8B"
       "c"},
      {"escape and DEL", "\x1B[2J\x7F", "\xE2\x86\x90[2J\xE2\x8C\x82"},
      {"a C1 control in UTF-8, byte by byte", "\xC2\x85", "\xE2\x94\xAC\xC3\xA0"},
  };
  for (const auto& c : cases) {
    const std::string text = screen_name_text(c.bytes);
    EXPECT_EQ(text, c.text) << c.what;
    // Every character of the text is a valid, printable one.
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t n = utf8_character_length(std::string_view(text).substr(i));
      ASSERT_NE(n, 0u) << c.what << " at byte " << i;
      i += n;
    }
  }
}

}  // namespace
}  // namespace gamtool::test
