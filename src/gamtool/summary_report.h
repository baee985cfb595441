// The summary of .GAM files for `gamtool summary`: each file read as kelvor
// reads it, the records of kelvor's table taken in frequency order into a
// SweepSummary, and the records not converted; then a block of text or a JSON
// object of each.
//
// Memory: a file whose records come in frequency order (rising or falling)
// is summarised as it is read, in constant memory.  One out of order is read
// a second time into a store of 24 bytes a record, sorted; an input that
// cannot be read again (standard input, a pipe) is kept in that store as it
// is read, which takes up to twice that room while it grows.  The store holds
// kMostSorted records at the most.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gamtool/sweep_summary.h"

namespace gamtool {

inline constexpr std::size_t kMostSorted = std::size_t{1} << 23;

struct FileSummary {
  explicit FileSummary(double vswr_limit) : sweep(vswr_limit), vswr_limit(vswr_limit) {}
  SweepSummary sweep;
  double vswr_limit;
  bool has_reference = false;
  float z0 = 0;
  // Where kelvor's run stops: its error (0: every record converted), its
  // record (0: the reference impedance), and the records read from it on,
  // that one included, which kelvor's table does not hold.
  int error = 0;
  std::size_t stop_record = 0;
  std::size_t not_converted = 0;
};

// Summarises the file at the path ("-" is standard input): false, with the
// reason, where it cannot be opened or its records would have to be sorted
// and are too many.
bool summarise_file(const std::string& path, FileSummary& summary, std::string& reason);
// The same for bytes in memory.
bool summarise_bytes(std::string_view bytes, FileSummary& summary, std::string& reason);

// The block of text of a summary, under the name as messages show it.
std::string summary_text(std::string_view name, const FileSummary& summary);
// The JSON object of a summary.
void put_summary_json(std::string& out, std::string_view name, const FileSummary& summary);

}  // namespace gamtool
