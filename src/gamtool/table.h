// The impedance table kelvor writes for the bytes of a .GAM file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace gamtool {

// The heading line and the empty line that open every table.
inline constexpr std::string_view kTableHeading = "\"Freq MHz\",\"R ohms\",\"X ohms\"\r\n\r\n";

struct Table {
  std::string bytes;  // what the table file holds when the run has ended
  int error = 0;      // the run-time error that stopped the run, or 0
  // The 1-based record whose reading or conversion raised it; 0 for the
  // reference impedance.
  std::size_t record = 0;
};

// Reads the bytes as kelvor's run reads its input channel, converts every
// record with kelvor's computation and writes each data line in kelvor's
// number text; stops where kelvor's run stops, keeping the lines before.
// For any thread.
Table make_table(std::string_view input);

// The table of a file by its path ("-" is standard input) into an output,
// read and written a block at a time.
struct TableRun {
  std::string input_failure;         // the system's reason the input cannot be read, or empty
  int write_error = 0;               // the errno of a failed write to the output, or 0
  int error = 0;                     // the run-time error that stops kelvor's run, or 0
  std::size_t record = 0;            // its 1-based record; 0 for the reference impedance
  std::size_t line_feeds_fixed = 0;  // with crlf_fix
};
// Reads the input as make_table does (crlf_fix: line feeds after no carriage
// return read as CR LF) and writes the table to out, which the caller then
// commits or drops.
TableRun write_table(const std::string& input, bool crlf_fix, kelvor::platform::ReplacingFile& out);

}  // namespace gamtool
