#include "textio/console_output.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace kelvor {
namespace {

std::string rendered(std::string_view text, unsigned width, unsigned& column,
                     bool terminal_wraps = true) {
  std::string out;
  render_screen_text(text, width, column, out, terminal_wraps);
  return out;
}

// Every byte from 80 hex up is shown as one glyph of one cell, never as a raw
// byte or a C1 control, so that the screen keeps one cell per byte.
TEST(ScreenText, BytesFromEightyHexAreCodePage437Glyphs) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const char c = static_cast<char>(b);
    unsigned column = 0;
    std::string glyph = rendered(std::string_view(&c, 1), 80, column);
    EXPECT_EQ(column, 1u) << std::hex << b;
    std::mbstate_t state{};
    wchar_t wc = 0;
    std::size_t n = std::mbrtowc(&wc, glyph.data(), glyph.size(), &state);
    ASSERT_EQ(n, glyph.size()) << std::hex << b << ": not one UTF-8 character";
    EXPECT_FALSE(wc >= 0x80 && wc < 0xA0) << std::hex << b << ": a C1 control";
    EXPECT_EQ(wcwidth(wc), 1) << std::hex << b << " as U+" << static_cast<unsigned>(wc);
  }
  std::setlocale(LC_CTYPE, "C");
  struct Row {
    const char* byte;
    const char* glyph;
  };
  const Row rows[] = {
      {"\x80", "\u00C7"}, {"\x82", "\u00E9"}, {"\x9F", "\u0192"}, {"\xA9", "\u2310"},
      {"\xC3", "\u251C"}, {"\xE1", "\u00DF"}, {"\xFE", "\u25A0"}, {"\xFF", "\u00A0"},
  };
  for (const Row& r : rows) {
    unsigned column = 0;
    EXPECT_EQ(rendered(r.byte, 80, column), r.glyph)
        << std::hex << (static_cast<unsigned>(r.byte[0]) & 0xFF);
  }
}

// A terminal that wraps at the width leaves the row to it; on a wider one the
// text starts the next row itself, only when the next cell comes.
TEST(ScreenText, PastTheLastColumn) {
  unsigned column = 0;
  EXPECT_EQ(rendered("abcd", 4, column), "abcd");
  EXPECT_EQ(column, 4u);
  EXPECT_EQ(rendered("e", 4, column), "e");
  EXPECT_EQ(column, 1u);
  column = 0;
  EXPECT_EQ(rendered("abcd", 4, column, false), "abcd");
  EXPECT_EQ(rendered("ef", 4, column, false), "\r\nef");
  EXPECT_EQ(column, 2u);
  column = 4;
  EXPECT_EQ(rendered("\t", 4, column, false), "\r\n    ");
}

}  // namespace
}  // namespace kelvor
