// The outputs of the commands, each written beside its target and put in its
// place only once it is whole: the opening, the putting in place, and what a
// failure says on standard error.  "-" is standard output.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace gamtool {

// Opens the output; false, with the failure said, when it cannot be made.
bool open_output(kelvor::platform::ReplacingFile& out, const std::string& path);
// Puts the output in its place once it is written, where no write of it
// failed (write_error: the errno of a failed write, or 0); false, with the
// failure said, when one did or the output cannot be put in place (the
// target then is as it was).
bool commit_output(kelvor::platform::ReplacingFile& out, const std::string& path,
                   int write_error = 0);

// The complaint of a failed write of an output (its errno), "gamtool:
// standard output: ..." for "-"; empty for a reader of standard output that
// has gone away (a closed pipe, as under `| head`), who is told nothing.
std::string output_complaint(const std::string& path, int error);
// Says that complaint, where there is one, on standard error.
void complain_of_output(const std::string& path, int error);

// Writes a help or a report to standard output; false, with the failure said
// on standard error, when standard output takes it not.
bool print(std::string_view text);

}  // namespace gamtool
