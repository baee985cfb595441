// The step of a table's record, for every loop over the records: R and X of
// the record's values, then its line.  The run's loop, the batches converted
// ahead of it, their replay and the companion command all take it.
#pragma once

#include "app/reflection.h"
#include "app/run_sites.h"
#include "textio/print.h"
#include "textio/record_reader.h"

namespace kelvor {

// R and X of a record's values (frequency, magnitude, angle in degrees) with
// the reference impedance z0, handed to sink.put(frequency, z, angle), the
// angle in radians as the computation leaves it; sink.at_conversion() comes
// first, so that a sink can name the call of the computation.  A fault of
// the computation raises its error before anything reaches the sink.
template <class Sink>
[[gnu::always_inline]] inline void convert_values(float z0, const float (&values)[kRecordFields],
                                                  Sink& sink) {
  sink.at_conversion();
  float angle = values[2];
  const Impedance z = convert_reflection(z0, values[1], angle);
  sink.put(values[0], z, angle);
}

// The run's table: the computation and the data line at the run's calls, the
// line on the output channel.
struct RunTableLines {
  void at_conversion() { at(kAtConversion); }
  void put(float frequency, Impedance z, float) {
    at(kAtDataLine);
    write_number_record(kOutputChannel, frequency, z.r, z.x);
  }
};

// One record of the run's table.
[[gnu::always_inline]] inline void convert_record(float z0, const float (&values)[kRecordFields]) {
  RunTableLines lines;
  convert_values(z0, values, lines);
}

}  // namespace kelvor
