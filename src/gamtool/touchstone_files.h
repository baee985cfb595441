// Touchstone and .GAM files converted by their paths, read and written a
// block at a time: memory stays the same whatever the size of the input.
// The output goes to a ReplacingFile that the caller commits once the run
// has succeeded, or drops: a refused input then replaces nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gamtool/touchstone.h"
#include "gamtool/touchstone_writing.h"
#include "platform/host_files.h"

namespace gamtool {

// from-s1p: the .GAM file of the reflection a Touchstone file gives.
struct GamOfTouchstone {
  std::string input_failure;  // the system's reason the input cannot be read, or empty
  bool refused = false;       // the file is refused: error says why
  TouchstoneError error;
  int write_error = 0;  // the errno of a failed write to the output, or 0
  TouchstoneReading reading;
  float reference_ohms = 50;
  std::size_t records = 0;
  // What kelvor will make of the records (gam_warnings.h).
  std::vector<std::string> warnings;
};
// Reads the input by its path ("-" is standard input).
GamOfTouchstone write_gam_of_touchstone(const std::string& input, const TouchstoneRequest& request,
                                        kelvor::platform::ReplacingFile& out);

// to-s1p: the Touchstone file of the records of a .GAM file, every record
// kelvor's reader reads, in its order.
struct TouchstoneOfGam {
  std::string input_failure;
  // The run-time error that ends the reading of the .GAM file before its
  // end (Input past end of file, a field that reads to no number), or 0;
  // its line (0 where it cannot be told: standard input) and byte offset.
  int error = 0;
  std::size_t error_line = 0, error_offset = 0;
  int write_error = 0;
  std::size_t records = 0;
};
// Reads the input by its path ("-" is standard input, but not for 2.0,
// whose count of frequencies comes first: the file is read twice).  source
// names it in the comment line.
TouchstoneOfGam write_touchstone_of_gam(const std::string& input, std::string_view source,
                                        const TouchstoneLayout& layout,
                                        kelvor::platform::ReplacingFile& out);

}  // namespace gamtool
