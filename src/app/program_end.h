// The three ends of the program: normal, fatal (after the fatal error
// report) and break.  Each closes every channel first, so bytes waiting in an
// output buffer reach their file, and puts the terminal back.
#pragma once

#include <string>

#include "errors/run_error.h"

namespace kelvor {

[[noreturn]] void end_program();
[[noreturn]] void end_on_break();
// The fatal error report of an untrapped error, then the end sequence.
[[noreturn]] void end_after_fatal(const FatalError& error);

// The bytes of the fatal error report.
std::string fatal_report(const FatalError& error, CallSite site);

// Closes every channel for a termination signal; errors are passed over.
void close_channels_quietly();

}  // namespace kelvor
