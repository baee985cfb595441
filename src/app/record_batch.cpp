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
      const float frequency = scan_single(batch.field(i, 0)).value;
      const float magnitude = scan_single(batch.field(i, 1)).value;
      float angle = scan_single(batch.field(i, 2)).value;
      const Impedance z = convert_reflection(z0, magnitude, angle);
      batch.set_line(i, frequency, z.r, z.x);
    } catch (const SpeculativeFault&) {
      reset_floating_point();
      batch.converted = i;
      return;
    }
  }
  batch.converted = batch.count;
}

}  // namespace kelvor
