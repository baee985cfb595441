#include "app/reflection.h"

#include "errors/float_env.h"
#include "errors/x87_arithmetic.h"
#if __has_include("errors/soft_arithmetic.h")
#include "errors/soft_arithmetic.h"
#define KELVOR_HAVE_SOFT 1
#else
#define KELVOR_HAVE_SOFT 0
#endif

namespace kelvor {

Impedance convert_reflection(float z0, float magnitude, float& angle) {
#if KELVOR_HAVE_SOFT
  if (arithmetic_kind() == ArithmeticKind::kSoftware) return convert_reflection_with<SoftArithmetic>(z0, magnitude, angle);
#endif
#if KELVOR_HAVE_X87
  return convert_reflection_with<X87Arithmetic>(z0, magnitude, angle);
#endif
}

}  // namespace kelvor
