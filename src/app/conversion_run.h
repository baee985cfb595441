// The conversion run: the dialogue, the two openings and the record loop.
#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// The whole program as its user sees it; ends the program, never returns.
[[noreturn]] void run_conversion();

// Upper-cases a-z and drops the blanks (byte 32 only) at both ends.
std::string normalise_file_name(std::string_view name);

// Appends ".GAM" unless the name already ends in it.
std::string apply_default_suffix(std::string name);

// How many threads convert the records of a table: with 2 or more, the run
// reads and writes while threads of their own convert the records ahead of
// it; with 1 (the default) the run does it all itself.  The table, the
// messages and the file operations are the same either way.
void set_conversion_threads(unsigned threads);

}  // namespace kelvor
