// The texts of the values gamtool writes: a single in kelvor's number text
// and a count with its noun (in reports, pictures and scripts), and for
// scripts (export, summary) a double in the shortest text that reads back to
// it, a figure in CSV and in JSON, a CSV field and a JSON string.  Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gamtool/reflection_figures.h"

namespace gamtool {

// kelvor's number text of a single without its sign blank, as its table
// writes it (".5", "-.25", "1E+07").
void put_kelvor_text(std::string& out, float value);
std::string number_text(float value);

// "1 record", "2 records".
std::string count_of(std::uint64_t n, std::string_view one, std::string_view many);
// The same as a JSON number: a 0 before a leading point ("0.5", "-0.25"),
// the digits kelvor writes otherwise.
void put_kelvor_json(std::string& out, float value);

// The shortest text that reads back to the same double (std::to_chars):
// "3", "6.020599913279624", "1e-07".  requires value is finite
void put_double_text(std::string& out, double value);

// A figure in CSV: its value, "inf" where it is infinite, nothing where it
// is undefined.
void put_csv_figure(std::string& out, const Figure& f);
// A figure in JSON: its value, or null where it is infinite or undefined.
void put_json_figure(std::string& out, const Figure& f);

// A CSV field (RFC 4180): quoted where it holds a comma, a quote, a carriage
// return or a line feed, a quote inside doubled.
void put_csv_field(std::string& out, std::string_view text);
// A JSON string of valid UTF-8 text: the quotes, the backslash and the
// control characters escaped.
void put_json_string(std::string& out, std::string_view text);

}  // namespace gamtool
