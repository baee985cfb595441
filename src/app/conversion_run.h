// The conversion run: the dialogue, the two openings and the record loop.
#pragma once

#include <string>
#include <string_view>

#include "app/run_options.h"

namespace kelvor {

// The whole program as its user sees it; ends the program, never returns.
// The options choose how the table is made, never what it holds.
[[noreturn]] void run_conversion(const RunOptions& options);

// Upper-cases a-z and drops the blanks (byte 32 only) at both ends.
std::string normalise_file_name(std::string_view name);

// Appends ".GAM" unless the name already ends in it.
std::string apply_default_suffix(std::string name);

// The run's own record loop: before each record the end test of the input
// channel, then the record; until the input ends before one.
void convert_records(float z0);

}  // namespace kelvor
