// A name as the picture's text: valid UTF-8 for any bytes, its own UTF-8
// kept, every other byte the glyph kelvor's screen shows for it.
#include "gamtool/name_text.h"

#include <gtest/gtest.h>

#include <string>

namespace gamtool {
namespace {

TEST(NameText, AnyBytesBecomeValidUtf8) {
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
    const std::string text = name_text(c.bytes);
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
}  // namespace gamtool
