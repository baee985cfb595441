// The impedance table kelvor writes for the bytes of a .GAM file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// LF-only line ends made CR LF: every line feed not after a carriage return
// gets one before it.  count is set to the number of line feeds changed.
std::string crlf_fixed(std::string_view input, std::size_t& count);

}  // namespace gamtool
