// A name of the host, any byte string, as text for a line of a file that
// others read as UTF-8: valid UTF-8, with no line end or other control
// character in it.
#pragma once

#include <string>
#include <string_view>

namespace gamtool {

// The name's valid UTF-8 sequences as they are; every byte that starts no
// valid sequence (a Latin-1 "\xE9", a lone continuation byte, an overlong
// or surrogate form) and every control character (C0, DEL and C1: a line
// feed, an escape) as U+FFFD, one for each such byte or character.
std::string name_text(std::string_view name);

}  // namespace gamtool
