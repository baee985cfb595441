// The three ends of the program: normal, fatal (after the fatal error
// report) and break.  Each closes every channel first, so bytes waiting in an
// output buffer reach their file, and puts the terminal back.
#pragma once

#include <cstddef>
#include <string_view>

#include "errors/run_error.h"

namespace kelvor {

[[noreturn]] void end_program();
[[noreturn]] void end_on_break();
// The fatal error report of an untrapped error, then the end sequence.
[[noreturn]] void end_after_fatal(const FatalError& error);

// The bytes of the fatal error report, held in place: a report is made when
// memory may be gone.
struct FatalReportText {
  char bytes[128];
  std::size_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};
FatalReportText fatal_report(const FatalError& error, CallSite site);

// Sets memory aside at start-up for the end of the program: the first
// allocation that fails gives it back before std::bad_alloc is thrown, so that
// the error and its report find room even where the run took all the rest.
// False when there is not even that much.
bool reserve_memory_for_the_end();

// Closes every channel for a termination signal; errors are passed over.
void close_channels_quietly();

}  // namespace kelvor
