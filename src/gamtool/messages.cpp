#include "gamtool/messages.h"

#include <cstdio>

namespace gamtool {

namespace {

// The length of the valid UTF-8 sequence at the start of s (shortest form,
// no surrogates, at most U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  const unsigned shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < shortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool is_control(std::string_view sequence) {
  const unsigned char lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F: C2 80 to C2 9F.
  return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// The name in pieces, each given to put: its valid text as it is, each
// byte to escape as \xNN.  Allocates nothing.
template <class Put>
void escape(std::string_view name, Put put) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const auto put_escaped = [&](unsigned char byte) {
    const char hex[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    put(std::string_view(hex, sizeof hex));
  };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_sequence(name.substr(i));
    if (n == 0) {
      put_escaped(static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    const std::string_view sequence = name.substr(i, n);
    if (is_control(sequence)) {
      for (const char c : sequence) put_escaped(static_cast<unsigned char>(c));
    } else {
      put(sequence);
    }
    i += n;
  }
}

}  // namespace

std::string shown_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  escape(name, [&](std::string_view piece) { out += piece; });
  return out;
}

std::string complaint(std::string_view name, std::string_view what) {
  std::string text = "gamtool: ";
  text += shown_name(name);
  text += ": ";
  text += what;
  return text;
}

void say(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void complain(std::string_view name, std::string_view what) { say(complaint(name, what) + "\n"); }

void say_out_of_memory(std::string_view name) {
  say("gamtool: ");
  escape(name, say);
  say(name.empty() ? "out of memory\n" : ": out of memory\n");
}

}  // namespace gamtool
