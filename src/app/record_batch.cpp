#include "app/record_batch.h"

#include "app/record_step.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "textio/record_reader.h"

namespace kelvor {

namespace {

// The line of a record of the batch.
struct BatchLine {
  RecordBatch& batch;
  std::size_t record;
  void at_conversion() {}
  void put(float frequency, Impedance z, float) { batch.set_line(record, frequency, z.r, z.x); }
};

}  // namespace

void convert_batch(RecordBatch& batch, float z0) {
  SpeculativeWork ahead;
  for (std::size_t i = 0; i < batch.count; ++i) {
    try {
      const std::string_view texts[kRecordFields] = {batch.field(i, 0), batch.field(i, 1),
                                                     batch.field(i, 2)};
      float values[kRecordFields];
      // No call is named: the run names its own where it does the record again.
      scan_fields(texts, values, nullptr);
      BatchLine line{batch, i};
      convert_values(z0, values, line);
    } catch (const SpeculativeFault&) {
      reset_floating_point();
      batch.converted = i;
      return;
    }
  }
  batch.converted = batch.count;
}

}  // namespace kelvor
