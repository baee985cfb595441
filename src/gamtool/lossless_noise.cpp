#include "gamtool/lossless_noise.h"

#include <cmath>

#include "arith/sine_cosine.h"

namespace gamtool {

namespace {

constexpr double kUnit = 0x1p-24;  // the unit roundoff of a single

}  // namespace

bool is_lossless_magnitude(float magnitude) {
  const double m = std::fabs(static_cast<double>(magnitude));
  return m >= 1 - kLosslessUlps * kUnit && m <= 1 + kLosslessUlps * 2 * kUnit;
}

// kelvor rounds each step to a single (u = 2^-24 below):
//   gr = fl(m cos t), gi = fl(m sin t), nr = fl(z0 (1 + gr)), ni = fl(z0 gi),
//   dr = fl(1 - gr), ds = fl(dr^2 + gi^2), R = fl((nr dr - ni gi) / ds),
// the sum and the quotient of the last step formed before their one rounding.
//
// Step 1: The numerator.  With |e1|, |e2|, |e3| <= u,
//   nr dr - ni gi = z0 [(1 + gr)(1 - gr)(1 + e1)(1 + e2) - gi^2 (1 + e3)]
//                 = z0 [(1 - gr^2 - gi^2) + (1 - gr^2)(e1 + e2 + e1 e2) - gi^2 e3],
// and gr^2 + gi^2 = m^2 (1 + h), |h| <= 2u + u^2, each part rounded once.  Since
// 1 - gr^2 = gi^2 + (1 - |g|^2), the error terms come to at most
// 2u m^2 + 3u gi^2 + O(u^2) <= 5u (1 + 2^-20) for m^2 <= 1 + 17u: the
// numerator lies within 5u z0 of z0 (1 - m^2).
//
// Step 2: Its negative part.  For m up to kLosslessUlps units above 1,
// m^2 - 1 <= 2 * 8u + (8u)^2, so -(numerator) <= z0 (21u + O(u^2)).  Below 1,
// 1 - m^2 > 0 only shrinks it.
//
// Step 3: The divisor.  ds = dr^2 (1 + e)^2 (1 + e') + gi^2 (1 + e') >= (1 - 3u) D
// with D = (1 - gr)^2 + gi^2, and the last rounding adds a factor 1 + u:
//   -R <= z0 21u (1 + 5u) / D.
//
// D is computed here in doubles from the singles gr and gi made as kelvor
// makes them, from the same nearest-double sine and cosine; the product is
// rounded through a double where kelvor rounds it once, which can move gr or
// gi by a unit in rare halfway cases and D by less than 2u relative.  The
// bound is taken as 24u z0 / D, which covers these factors.
double lossless_noise_bound(float z0, float magnitude, float angle_radians) {
  if (!(z0 > 0) || !is_lossless_magnitude(magnitude) || !(std::fabs(angle_radians) < 0x1p31f))
    return 0;
  const kelvor::SineCosine sc = kelvor::sine_cosine(angle_radians);
  const double gr = static_cast<float>(sc.cosine * magnitude);
  const double gi = static_cast<float>(sc.sine * magnitude);
  const double d = (1 - gr) * (1 - gr) + gi * gi;
  if (d == 0) return HUGE_VAL;
  return 24 * kUnit * z0 / d;
}

}  // namespace gamtool
