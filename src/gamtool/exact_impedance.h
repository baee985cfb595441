// The impedance a .GAM record's texts stand for, worked out in long double
// from the decimals as written, against which kelvor's single-precision
// table can be measured.  Pure.
#pragma once

#include <string_view>

#include "gamtool/reflection_figures.h"

namespace gamtool {

// The value of a field text that is a plain decimal ([+|-] digits with at
// most one point, an exponent after E or D, a type suffix ! or # after it),
// read exactly as written to the nearest long double; for any other text
// (a radix number, trailing text, a tab or line feed inside), the single
// that kelvor reads from it.
long double decimal_value(std::string_view text, float read);

struct ExactImpedance {
  // False at G = 1 (a whole number of turns), where Z is infinite.
  bool defined = false;
  long double r = 0, x = 0;  // ohms
};

// Z = z0 (1 + G) / (1 - G) for G = m at the angle in degrees, in long double:
// the angle reduced by whole turns exactly, then R = z0 (1 - m^2) / D and
// X = 2 z0 m sin a / D with D = (1 - m)^2 + 4 m sin^2(a / 2), forms that
// lose nothing to cancellation near |G| = 1.
ExactImpedance exact_impedance(long double z0, long double m, long double degrees);

// How far a value is from the exact one, relative to it: (value - exact) /
// |exact|; 0 where both are 0, undefined where only the exact one is.
Figure relative_error(long double value, long double exact);

}  // namespace gamtool
