/*
 * Turns field texts into table lines record by record, stopping at the first fault, from which the
 * run converts the rest itself and raises the error in order.
 */
#include "app/record_batch.h"

#include "app/reflection.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "textio/number_scan.h"

namespace kelvor {

void convert_batch(RecordBatch& batch, float z0) {
  SpeculativeWork ahead;
  for (std::size_t i = 0; i < batch.count; ++i) {
    try {
      const std::string_view texts[RecordBatch::kFields] = {batch.field(i, 0), batch.field(i, 1),
                                                            batch.field(i, 2)};
      float values[RecordBatch::kFields];
      scan_texts(texts, values);
      float angle = values[2];
      const Impedance z = convert_reflection(z0, values[1], angle);
      batch.set_line(i, values[0], z.r, z.x);
    } catch (const SpeculativeFault&) {
      // A worker sets its floating-point state only once, at its start, so its later batches need
      // it restored here.
      reset_floating_point();
      batch.converted = i;
      return;
    }
  }
  batch.converted = batch.count;
}

}  // namespace kelvor
