#include "app/reflection.h"

#include "arith/single_rounding.h"
#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "errors/float_env.h"

namespace kelvor {

// Each stored single of the computation, in the order of the extended one,
// from the same singles before it.  Where a step is exact in a double (a
// product of two singles, the square of one, gamma_re + 1 where |gamma_re|
// lies in 2^-28 to 2^52, and the products and sums that exact_product and
// exact_sum find so), both have the exact value and round it once.  The
// difference 1 - gamma_re of two singles, rounded to a double or to the
// extended format and then to a single, is the one rounding of the exact
// difference in both.  Every other step lies within a few units of the
// double's last place of the extended value (the products of the near sine
// and cosine within their error more), and settled_single takes its rounding
// only where no value that near rounds otherwise.  A zero in the doubles is
// the exact zero of the extended arithmetic, with its sign: the doubles
// neither underflow to zero nor lose the sign of a zero where the extended
// format keeps it.
namespace {

// Inlined in both callers: the run's computation takes the doubles first.
[[gnu::always_inline]] inline bool in_doubles(float z0, float m, float& angle, Impedance& z) {
  const float radians = static_cast<float>(static_cast<double>(angle) * kDegreeFactor);
  if (!(std::fabs(radians) < 2147483648.0f)) return false;
  const SineCosine sc = sine_cosine_near(radians);
  const double md = m;
  bool settled = true;
  const float gamma_re = settled_single(sc.cosine * md, settled);
  const float gamma_im = settled_single(sc.sine * md, settled);
  const double re = gamma_re, im = gamma_im, zz = z0;
  // 1 + gamma_re is exact where |gamma_re| lies in 2^-28 to 2^52, or is 0.
  const auto re_exponent = (std::bit_cast<std::uint32_t>(gamma_re) >> 23) & 0xff;
  settled &= re_exponent - (127u - 28u) <= 28u + 51u || gamma_re == 0;
  const double re_1 = re + 1.0;
  const float num_re = settled_single(re_1 * zz, settled, exact_product(re_1, z0));
  const float num_im = exact_single(zz * im, settled);
  const float den_re = exact_single(1.0 - re, settled);
  const double nr = num_re, ni = num_im, dr = den_re, di = -im;
  const double dr2 = dr * dr, di2 = di * di;
  const float den_sq = settled_single(dr2 + di2, settled, exact_sum(dr2, di2));
  const double ds = den_sq;
  const float r = settled_single((nr * dr + ni * di) / ds, settled);
  const float x = settled_single((ni * dr - nr * di) / ds, settled);
  if (!settled) return false;
  angle = radians;
  z = {r, x};
  return true;
}

}  // namespace

bool convert_reflection_in_doubles(float z0, float m, float& angle, Impedance& z) {
  return in_doubles(z0, m, angle, z);
}

namespace {

// The extended kinds, kept out of the line of the doubles: their frame and checks are not paid for
// by the records that the doubles take.
[[gnu::noinline]] Impedance convert_reflection_by_kind(float z0, float magnitude, float& angle) {
#if KELVOR_HAVE_X87
  if (arithmetic_kind() == ArithmeticKind::kCoprocessor)
    return convert_reflection_with<X87Arithmetic>(z0, magnitude, angle);
#endif
  return convert_reflection_with<SoftArithmetic>(z0, magnitude, angle);
}

}  // namespace

Impedance convert_reflection(float z0, float magnitude, float& angle) {
  Impedance z;
  if (in_doubles(z0, magnitude, angle, z)) return z;
  return convert_reflection_by_kind(z0, magnitude, angle);
}

}  // namespace kelvor
