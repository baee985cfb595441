#include "gamtool/reflection_figures.h"

#include <cmath>
#include <numbers>

namespace gamtool {

template <class Real>
DegreeSineCosine<Real> sine_cosine_degrees(Real degrees) {
  if (!std::isfinite(degrees)) return {NAN, NAN};
  // Step 1: Reduce to (-360, 360), then to the nearest multiple of 90 and
  //    what is left, all exactly: fmod rounds nothing, nor does the
  //    difference of two numbers within a factor 2 of each other.
  const Real r = std::fmod(degrees, Real{360});
  const Real quarter = std::round(r / 90);
  const Real rest = r - quarter * 90;
  // Step 2: The sine and cosine of what is left, then turned by the quarters.
  const Real a = rest * (std::numbers::pi_v<Real> / 180);
  const Real s = rest == 0 ? Real{0} : std::sin(a), c = rest == 0 ? Real{1} : std::cos(a);
  switch ((static_cast<int>(quarter) % 4 + 4) % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

template DegreeSineCosine<double> sine_cosine_degrees(double degrees);
template DegreeSineCosine<long double> sine_cosine_degrees(long double degrees);

double return_loss_db(double size) { return size == 0 ? HUGE_VAL : -20 * std::log10(size); }

double vswr_of(double size) { return size >= 1 ? HUGE_VAL : (1 + size) / (1 - size); }

double size_of_vswr(double vswr) { return (vswr - 1) / (vswr + 1); }

ReflectionFigures reflection_figures(float magnitude, float degrees) {
  ReflectionFigures f;
  const double g = std::fabs(static_cast<double>(magnitude));
  // 1 - g^2 of a single is exact in doubles, as (1 - g)(1 + g).
  const double lost = (1 - g) * (1 + g);
  f.return_loss_db = g == 0 ? Figure::infinite() : Figure::of(return_loss_db(g));
  if (g < 1) {
    f.vswr = Figure::of(vswr_of(g));
    f.mismatch_loss_db = Figure::of(-10 * std::log1p(-g * g) / std::numbers::ln10);
  } else if (g == 1) {
    f.vswr = f.mismatch_loss_db = Figure::infinite();
  }
  const double sine = std::fabs(sine_cosine_degrees<double>(degrees).sine);
  if (g < 1) {
    f.q = Figure::of(2 * g * sine / lost);
  } else if (g == 1 && sine != 0) {
    f.q = Figure::infinite();
  }
  return f;
}

}  // namespace gamtool
