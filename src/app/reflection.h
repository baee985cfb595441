// The impedance Z = Z0 (1 + G) / (1 - G) of a reflection coefficient G given
// by its magnitude and its angle in degrees.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "arith/sine_cosine.h"
#include "errors/run_error.h"

namespace kelvor {

struct Impedance {
  float r;
  float x;
};

// Z0, m and the angle in degrees; the angle is replaced by the angle in
// radians, rounded to a single.  A fault of the arithmetic raises its error.
Impedance convert_reflection(float z0, float magnitude, float& angle);

// The same result in doubles, where they are sure to give it: true, with the
// angle in radians and the impedance, when every rounding to a single along
// the way is settled (settled_single); false, with nothing changed, where
// one is in doubt or the computation would fault, and the extended
// arithmetic must decide.  The same bits as both kinds wherever it is true.
bool convert_reflection_in_doubles(float z0, float magnitude, float& angle, Impedance& z);

// The single nearest to 0.0174533: a little above pi/180, which decides the
// last digits of every table.
inline constexpr float kDegreeFactor = std::bit_cast<float>(std::uint32_t{0x3C8EFA39});

// Every step is one formula over stored singles, each operation in the
// extended format of the kind, one rounding to a single at its end.  Nothing
// is reordered or fused.
template <class A>
Impedance convert_reflection_with(float z0, float m, float& angle) {
  using E = typename A::Ext;
  const E one = A::from_single(1.0f);
  // The angle in radians takes the place of the degrees: one rounding of the exact product.
  angle = A::to_single(A::mul(A::from_single(angle), A::from_single(kDegreeFactor)));
  // The cosine and sine refuse arguments of 2^31 radians or more.
  if (!(std::fabs(angle) < 2147483648.0f)) raise_error(kIllegalFunctionCall);
  // The reflection coefficient: the cosine and the sine of the single angle, each times the
  // magnitude.
  const SineCosine sc = sine_cosine(angle);
  const float gamma_re = A::to_single(A::mul(A::from_double(sc.cosine), A::from_single(m)));
  const float gamma_im = A::to_single(A::mul(A::from_double(sc.sine), A::from_single(m)));
  const E re = A::from_single(gamma_re);
  const E im = A::from_single(gamma_im);
  const E zz = A::from_single(z0);
  // The numerator z0 (1 + gamma) and the denominator 1 - gamma; the latter's imaginary part is a
  // change of sign only, exact.
  const float num_re = A::to_single(A::mul(A::add(re, one), zz));
  const float num_im = A::to_single(A::mul(zz, im));
  const float den_re = A::to_single(A::sub(one, re));
  const float den_im = -gamma_im;
  const E nr = A::from_single(num_re), ni = A::from_single(num_im);
  const E dr = A::from_single(den_re), di = A::from_single(den_im);
  // The squared magnitude of the denominator, the divisor of both R and X.
  const float den_sq = A::to_single(A::add(A::mul(dr, dr), A::mul(di, di)));
  const E ds = A::from_single(den_sq);
  // R and X: the numerator times the conjugate of the denominator, over its squared magnitude.
  const float r = A::to_single(A::div(A::add(A::mul(nr, dr), A::mul(ni, di)), ds));
  const float x = A::to_single(A::div(A::sub(A::mul(ni, dr), A::mul(nr, di)), ds));
  return {r, x};
}

}  // namespace kelvor
