// What kelvor will make of a .GAM file, found before it runs: the places
// where it reads something else than the file says, and the records that end
// its run or give a table of nonsense.  The file is read once, as kelvor
// reads it, and each finding is handed on as it is found, in the order of the
// file: memory stays the same whatever the file's size.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gamtool {

enum class Severity : unsigned char {
  // kelvor's table is not what the file says: a value read otherwise than
  // its text, a record lost, the run stopped, a physically impossible point.
  kFault,
  // The table is what the file says and the point is physically sound; the
  // finding only explains a number that may look wrong (a negative R that is
  // the rounding noise of a lossless point), or bytes that kelvor passes over
  // and that hold nothing.
  kNote,
};

struct Finding {
  std::size_t offset;  // byte offset in the file
  std::size_t line;    // 1-based, lines ended by line feeds
  Severity severity;
  std::string what;
};

using FindingSink = std::function<void(const Finding&)>;

// Checks the file at the path ("-" is standard input), each finding given to
// found as it is found: false, with the system's reason, where the file
// cannot be opened.
bool check_file(const std::string& path, const FindingSink& found, std::string& reason);

// The same for bytes held in memory.
void check_bytes(std::string_view bytes, const FindingSink& found);

// Every finding of the bytes, in their order.
std::vector<Finding> check_gam(std::string_view bytes);

// A field text for a message: line feeds as ⏎, tabs as ⇥, the rest as
// shown_name shows a name (control bytes and bytes of no UTF-8 as \xNN).
std::string shown_text(std::string_view text);

}  // namespace gamtool
