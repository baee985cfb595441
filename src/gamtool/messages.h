// What gamtool says on standard error, and how a name appears there: every
// name a message shows (a file's, an option's, an argument's) is shown with
// its control bytes and the bytes that are not UTF-8 as \xNN, so that no byte
// of a name acts on the terminal or cuts the message.
#pragma once

#include <string>
#include <string_view>

namespace gamtool {

// The name as a message shows it: valid UTF-8 kept, every control byte (C0,
// DEL and the C1 controls) and every byte of an invalid sequence as \xNN.
std::string shown_name(std::string_view name);

// "gamtool: NAME: what", the name shown as shown_name shows it.
std::string complaint(std::string_view name, std::string_view what);

// Writes the text to standard error as it is.
void say(std::string_view text);
// Says the complaint and a line end.
void complain(std::string_view name, std::string_view what);
// Says "gamtool: NAME: out of memory" ("gamtool: out of memory" without a
// name) without allocating: for the memory that ran out.
void say_out_of_memory(std::string_view name);

}  // namespace gamtool
