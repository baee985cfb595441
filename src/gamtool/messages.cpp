#include "gamtool/messages.h"

#include <cstdio>

#include "gamtool/name_text.h"

namespace gamtool {

namespace {

// The name in pieces, each given to put: its valid text as it is, each
// byte to escape as \xNN.  Allocates nothing.
template <class Put>
void escape(std::string_view name, Put put) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const auto put_escaped = [&](unsigned char byte) {
    const char hex[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    put(std::string_view(hex, sizeof hex));
  };
  // A C1 control (C2 80 to C2 9F) is escaped byte by byte: its second byte
  // alone starts no character either.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_character_length(name.substr(i));
    if (n == 0) {
      put_escaped(static_cast<unsigned char>(name[i]));
      ++i;
    } else {
      put(name.substr(i, n));
      i += n;
    }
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
