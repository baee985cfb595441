// A file name, or any other bytes, as text for a picture: always valid UTF-8.
// The name's own UTF-8 stays as it is; a byte that is not part of a valid
// sequence, and every control byte, shows as the glyph kelvor's screen shows
// for it (code page 437), so that a name reads on the picture as it reads on
// kelvor's screen and no byte of it is lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gamtool {

std::string name_text(std::string_view bytes);

// The length of the valid UTF-8 sequence of a printable character that starts
// bytes (no control character, C0 or C1, and no DEL), or 0 where none does.
std::size_t utf8_character_length(std::string_view bytes);

}  // namespace gamtool
