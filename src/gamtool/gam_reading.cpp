/*
 * Collects the fields of a .GAM image and works out from them where the run would stop. read_gam
 * takes them from a GamReader up to the first error, and convert_record recomputes one record,
 * turning a SpeculativeFault into an error number. predicted_stop needs a finished GamRead and
 * tries the conversions in order before it falls back on the reading error.
 */
#include "gamtool/gam_reading.h"

#include "app/record_step.h"
#include "errors/float_env.h"
#include "errors/run_error.h"

namespace gamtool {

std::size_t GamRead::complete_records() const {
  if (fields.empty()) return 0;
  // The reference and a failed last field don't count, and the division drops a partial record:
  // six fields with the last one failed give good = 5 and (5 - 1) / 3 = 1.
  std::size_t good = fields.size();
  if (fields.back().error != 0) --good;
  return good == 0 ? 0 : (good - 1) / kRecordFields;
}

namespace {

ReadField read_field_of(const FieldRead& f) { return {f.offset, f.next, f.text, f.value, f.error}; }

}  // namespace

GamRead read_gam(std::string_view bytes) {
  GamRead read;
  GamReader reader;
  reader.open_bytes(bytes);
  FieldRead z0;
  const bool has_reference = reader.reference(z0);
  // A reference whose scan failed is kept with its error; one whose text could not be read adds no
  // field.
  if (has_reference || z0.error != 0) read.fields.push_back(read_field_of(z0));
  if (!has_reference) {
    read.error = reader.reading_error();
    read.error_offset = reader.reading_error_offset();
    return read;
  }
  // The fields up to the first whose reading or scan fails.
  GamRecord record;
  // The body also runs when next gives false, since a record cut short still holds the fields read
  // before the failure.
  for (bool going = true; going;) {
    going = reader.next(record);
    for (unsigned k = 0; k < record.fields_read; ++k) {
      read.fields.push_back(read_field_of(record.fields[k]));
      // The reader itself goes on past a failed scan; returning here keeps the failed field last,
      // where complete_records looks for it.
      if (record.fields[k].error != 0) {
        read.error = record.fields[k].error;
        read.error_offset = record.fields[k].offset;
        return read;
      }
    }
  }
  read.error = reader.reading_error();
  read.error_offset = reader.reading_error_offset();
  return read;
}

namespace {

struct Computed {
  Converted& c;
  void at_conversion() {}
  void put(float, kelvor::Impedance z, float angle) {
    c.r = z.r;
    c.x = z.x;
    c.angle_radians = angle;
  }
};

}  // namespace

Converted convert_record(float z0, float magnitude, float angle_degrees) {
  Converted c;
  c.angle_radians = angle_degrees;
  kelvor::SpeculativeWork quietly;
  try {
    Computed computed{c};
    const float values[kRecordFields] = {0, magnitude, angle_degrees};
    kelvor::convert_values(z0, values, computed);
  } catch (const kelvor::SpeculativeFault& e) {
    kelvor::reset_floating_point();
    c.error = e.number;
  }
  return c;
}

RunStop predicted_stop(const GamRead& read) {
  RunStop stop;
  if (!read.has_reference()) {
    stop.error = read.error;
    return stop;
  }
  const std::size_t n = read.complete_records();
  for (std::size_t i = 0; i < n; ++i) {
    const Converted c =
        convert_record(read.reference(), read.field(i, 1).value, read.field(i, 2).value);
    // Comes before read.error because these records precede the field that ended the reading: a
    // failure at i = 2 gives record 3 and 2 lines.
    if (c.error != 0) {
      stop.error = c.error;
      stop.record = i + 1;
      stop.lines = i;
      return stop;
    }
  }
  stop.error = read.error;
  stop.record = read.error != 0 ? n + 1 : 0;
  stop.lines = n;
  return stop;
}

}  // namespace gamtool
