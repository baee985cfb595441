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

}  // namespace kelvor
