// A .GAM file read exactly as kelvor's run reads it: the reference impedance,
// then, while the end test finds a byte, three fields per record, each field
// text converted to a single as it is read.  The run stops at the first
// run-time error; these functions report it instead of raising it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gamtool/gam_records.h"

namespace gamtool {

// One field as the run read it.
struct ReadField {
  std::size_t offset = 0;  // of its first byte (after the blanks before it)
  std::size_t next = 0;    // of the byte after its delimiter
  std::string text;        // the field text as the conversion sees it
  float value = 0;
  int error = 0;  // the conversion's run-time error (Overflow, Type mismatch), or 0
};

struct GamRead {
  // Every field read, in order: the reference impedance, then three per
  // record.  The last one may carry the error that stopped the reading.
  std::vector<ReadField> fields;
  // The error that ended the reading: Input past end of file, or the
  // conversion error of the last field; 0 when the end test ended it.
  int error = 0;
  // where the missing field would start, or the failed field's offset
  std::size_t error_offset = 0;

  bool has_reference() const { return !fields.empty() && fields[0].error == 0; }
  float reference() const { return fields[0].value; }
  // Records whose three fields read without an error.
  std::size_t complete_records() const;
  // Field k of record i (from 0).
  const ReadField& field(std::size_t i, unsigned k) const {
    return fields[1 + i * kRecordFields + k];
  }
};

GamRead read_gam(std::string_view bytes);

// kelvor's computation of one record; error is the run-time error that
// stops the run there (Overflow, Division by zero, Illegal function call),
// or 0.  angle_radians is the angle as the computation leaves it.
struct Converted {
  float r = 0, x = 0;
  float angle_radians = 0;
  int error = 0;
};
Converted convert_record(float z0, float magnitude, float angle_degrees);

RunStop predicted_stop(const GamRead& read);

}  // namespace gamtool
