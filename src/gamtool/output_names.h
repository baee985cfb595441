// Where a command's output goes when the command line names no file for it:
// beside the input, or in a chosen folder, under the input's name with the
// output's suffix in place of the input's.
#pragma once

#include <string>
#include <vector>

namespace gamtool {

// The path without its last suffix: a/b/data.GAM gives a/b/data; a name
// that is all suffix (.hidden) keeps it.
std::string without_suffix(const std::string& path);
// The last component of the path.
std::string base_name(const std::string& path);

// The output of the input: the chosen output when there is one; else
// standard output for standard input; else in the folder when one is given,
// else beside the input, as NAME plus the suffix.
std::string output_for(const std::string& input, const std::string& chosen_output,
                       const std::string& folder, const char* suffix);

// The first of the inputs that the output would replace: one of the same
// path, or the same file by another path; nullptr when there is none, and
// for standard output.
const std::string* input_replaced_by(const std::string& output,
                                     const std::vector<std::string>& inputs);

}  // namespace gamtool
