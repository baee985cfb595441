// The one input of a command that takes one file, and where its output goes.
#pragma once

#include <string>

#include "gamtool/command_line.h"

namespace gamtool {

// The output of the command's one input: -o's value (the command's "output"
// option), else beside the input with the suffix.  False, with the exit
// status, when there is not exactly one input (a usage error) or when the
// output would replace it.
bool single_input(const Arguments& arguments, const char* suffix, std::string& output, int& status);

}  // namespace gamtool
