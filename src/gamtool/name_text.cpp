/*
 * Replaces what is not printable UTF-8 in a byte string. Both converters walk the name with
 * sequence_at, directly or through utf8_character_length, and step one byte where nothing valid
 * starts, so each pass consumes input and the loops end. name_text merges different bad bytes into
 * one mark, while screen_name_text picks a glyph by the byte's value.
 */
#include "gamtool/name_text.h"

#include "textio/console_output.h"

namespace gamtool {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of s, its code point
// in code; 0 where none starts there.
std::size_t sequence_at(std::string_view s, char32_t& code) {
  // s must not be empty, as s[0] is read unchecked; both callers test that first.
  const unsigned char lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000, code = lead & 0x07;
  } else {
    // Lone continuation bytes, 0xC0 and 0xC1 (overlong at best) and leads from 0xF5 up end here.
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!is_continuation(c)) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 = 0xE9.
    code = (code << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
  if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

bool is_control(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

}  // namespace

std::string name_text(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    char32_t code = 0;
    const std::size_t length = sequence_at(name, code);
    if (length == 0 || is_control(code)) {
      out += kReplacement;
      // A control is skipped whole, so C2 85 gives one U+FFFD; a bad lead is skipped alone, so E9
      // 41 gives U+FFFD, then A.
      name.remove_prefix(length == 0 ? 1 : length);
      continue;
    }
    out.append(name.substr(0, length));
    name.remove_prefix(length);
  }
  return out;
}

std::size_t utf8_character_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  char32_t code = 0;
  const std::size_t length = sequence_at(bytes, code);
  return length == 0 || is_control(code) ? 0 : length;
}

std::string screen_name_text(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = utf8_character_length(name.substr(i));
    if (length != 0) {
      out.append(name.substr(i, length));
      i += length;
    } else {
      // Controls are taken by the byte here: C2 and 85 are looked up separately.
      out.append(kelvor::screen_glyph(static_cast<unsigned char>(name[i])));
      ++i;
    }
  }
  return out;
}

}  // namespace gamtool
