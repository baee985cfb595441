#include "app/reflection.h"

#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "errors/float_env.h"

namespace kelvor {

Impedance convert_reflection(float z0, float magnitude, float& angle) {
#if KELVOR_HAVE_X87
  if (arithmetic_kind() == ArithmeticKind::kCoprocessor)
    return convert_reflection_with<X87Arithmetic>(z0, magnitude, angle);
#endif
  return convert_reflection_with<SoftArithmetic>(z0, magnitude, angle);
}

}  // namespace kelvor
