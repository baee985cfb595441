#include "gamtool/reflection_figures.h"

#include <cmath>
#include <numbers>

namespace gamtool {

DegreeSineCosine sine_cosine_degrees(double degrees) {
  if (!std::isfinite(degrees)) return {NAN, NAN};
  // Step 1: Reduce to (-360, 360), then to the nearest multiple of 90 and
  //    what is left, all exactly: fmod rounds nothing, nor does the
  //    difference of two doubles within a factor 2 of each other.
  const double r = std::fmod(degrees, 360.0);
  const double quarter = std::round(r / 90.0);
  const double rest = r - quarter * 90.0;
  // Step 2: The sine and cosine of what is left, then turned by the quarters.
  const double a = rest * (std::numbers::pi / 180.0);
  const double s = rest == 0 ? 0.0 : std::sin(a), c = rest == 0 ? 1.0 : std::cos(a);
  switch ((static_cast<int>(quarter) % 4 + 4) % 4) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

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
  const double sine = std::fabs(sine_cosine_degrees(degrees).sine);
  if (g < 1) {
    f.q = Figure::of(2 * g * sine / lost);
  } else if (g == 1 && sine != 0) {
    f.q = Figure::infinite();
  }
  return f;
}

}  // namespace gamtool
