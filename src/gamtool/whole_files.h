// Whole outputs, for the commands that make their output in one piece: an
// output that replaces its target only when it is complete.  "-" is
// standard output.
#pragma once

#include <string>
#include <string_view>

namespace gamtool {

// Writes the bytes to the output, written beside it and renamed over it at
// the end; false, with the failure said on standard error, when it cannot be
// made, written or put in place (the target then is as it was).
bool write_whole_output(const std::string& path, std::string_view bytes);

// How a message names an output: standard output for "-".
std::string output_name(const std::string& path);
// A failed write of an output (its errno) said on standard error, but for a
// reader of standard output that has gone away (a closed pipe, as under
// `| head`), who is told nothing.
void complain_of_output(const std::string& path, int error);
// Whether such a failure is said at all.
bool output_failure_is_said(const std::string& path, int error);

// Writes a help or a report to standard output; false, with the failure said
// on standard error, when standard output takes it not.
bool print(std::string_view text);

}  // namespace gamtool
