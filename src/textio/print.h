// Printed lines and delimited records on any output channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "textio/number_format.h"
#include "textio/record_syntax.h"

namespace kelvor {

enum class PrintSeparator { kNothing, kLineEnd };

// One text on a printed line.  A channel with a line width (the console)
// starts a new line first when the text does not fit on the current one.
void print_item(unsigned channel, std::string_view text, PrintSeparator separator);

// A field of a delimited record: a text, written between double quotes, or a
// single, written as its number text without a leading blank.
struct RecordField {
  RecordField(std::string_view t) : is_text(true), text(t) {}  // NOLINT: implicit by design
  RecordField(const char* t) : is_text(true), text(t) {}       // NOLINT
  RecordField(float v) : is_text(false), value(v) {}           // NOLINT
  bool is_text;
  std::string_view text;
  float value = 0;
};

// Fields separated by commas, then a line end; never broken, whatever its length.
void write_record(unsigned channel, std::initializer_list<RecordField> fields);

// write_record of three singles, the same bytes and the same writes; on a
// plain file channel the line (number_record_line) is formatted straight into
// its buffer.
void write_number_record(unsigned channel, float a, float b, float c);

void write_line_end(unsigned channel);

}  // namespace kelvor
