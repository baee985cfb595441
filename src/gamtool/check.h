// What kelvor will make of a .GAM file, found before it runs: the places
// where it reads something else than the file seems to say, and the records
// that end its run or give a table of nonsense.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gamtool/gam_reading.h"

namespace gamtool {

struct Finding {
  std::size_t offset;  // byte offset in the file
  std::size_t line;    // 1-based, lines ended by line feeds
  std::string what;
};

// The findings of a file read as kelvor reads it, in the order of their
// offsets.  Pure: the bytes and their reading in, the findings out.
std::vector<Finding> findings_of(std::string_view bytes, const GamRead& read);

// The findings of the bytes of a file.
inline std::vector<Finding> check_gam(std::string_view bytes) {
  return findings_of(bytes, read_gam(bytes));
}

// A field text for a message: line feeds as ⏎, tabs as ⇥, other control
// bytes as \xNN.
std::string shown_text(std::string_view text);

// kelvor's number text of a single without its sign blank ("501", "-.25").
std::string number_text(float value);

}  // namespace gamtool
