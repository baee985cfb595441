#include "gamtool/gam_reading.h"

#include "app/reflection.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "gamtool/memory_channel.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"

namespace gamtool {

std::size_t GamRead::complete_records() const {
  if (fields.empty()) return 0;
  std::size_t good = fields.size();
  if (fields.back().error != 0) --good;
  return good == 0 ? 0 : (good - 1) / kRecordFields;
}

GamRead read_gam(std::string_view bytes) {
  GamRead read;
  MemoryChannel input(bytes);
  kelvor::Channel& channel = input.channel();
  kelvor::FieldText text;
  // Errors of the reading come back here instead of ending the program.
  kelvor::SpeculativeWork quietly;
  const auto read_field = [&] {
    const std::size_t before = input.offset();
    ReadField f;
    f.offset = before;
    while (f.offset < bytes.size() && bytes[f.offset] == ' ') ++f.offset;
    try {
      kelvor::read_field_text(channel, text);
    } catch (const kelvor::SpeculativeFault& e) {
      read.error = e.number;
      read.error_offset = f.offset;
      return false;
    }
    f.next = input.offset();
    f.text.assign(text.view());
    try {
      f.value = kelvor::scan_single(text.view()).value;
    } catch (const kelvor::SpeculativeFault& e) {
      kelvor::reset_floating_point();
      f.error = e.number;
      read.error = e.number;
      read.error_offset = f.offset;
    }
    read.fields.push_back(std::move(f));
    return read.error == 0;
  };
  if (!read_field()) return read;
  while (!input.at_end()) {
    for (unsigned k = 0; k < kRecordFields; ++k) {
      if (!read_field()) return read;
    }
  }
  return read;
}

Converted convert_record(float z0, float magnitude, float angle_degrees) {
  Converted c;
  c.angle_radians = angle_degrees;
  kelvor::SpeculativeWork quietly;
  try {
    const kelvor::Impedance z = kelvor::convert_reflection(z0, magnitude, c.angle_radians);
    c.r = z.r;
    c.x = z.x;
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
