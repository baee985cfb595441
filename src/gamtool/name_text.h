// A name of the host, any byte string, as valid UTF-8 text: for a line of a
// file that others read as UTF-8, with no line end or other control character
// in it; and for a picture, where the name reads as on kelvor's screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gamtool {

// The name's valid UTF-8 sequences as they are; every byte that starts no
// valid sequence (a Latin-1 "\xE9", a lone continuation byte, an overlong
// or surrogate form) and every control character (C0, DEL and C1: a line
// feed, an escape) as U+FFFD, one for each such byte or character.
std::string name_text(std::string_view name);

// The name's printable UTF-8 characters as they are; every other byte (of no
// valid sequence, or of a control character) as the glyph kelvor's screen
// shows for it (code page 437), so that no byte of the name is lost.
std::string screen_name_text(std::string_view name);

// The length of the valid UTF-8 sequence of a printable character (no control
// character, C0 or C1, and no DEL) that starts bytes, or 0 where none does.
std::size_t utf8_character_length(std::string_view bytes);

}  // namespace gamtool
