// What an engineer reads off a reflection coefficient G = m at an angle in
// degrees, worked out in doubles: return loss, VSWR, mismatch loss and the
// Q of the impedance it gives; each a value, infinite, or undefined at the
// point.  Pure.
#pragma once

namespace gamtool {

struct Figure {
  enum class Kind : unsigned char { kValue, kInfinite, kUndefined };
  Kind kind = Kind::kUndefined;
  double value = 0;  // where kind is kValue

  // A zero is +0: no figure is written "-0".
  static Figure of(double value) { return {Kind::kValue, value == 0 ? 0.0 : value}; }
  static Figure infinite() { return {Kind::kInfinite, 0}; }
  static Figure undefined() { return {}; }
  bool operator==(const Figure&) const = default;
};

struct ReflectionFigures {
  Figure return_loss_db;    // -20 log10 |G|: infinite at |G| = 0
  Figure vswr;              // (1 + |G|) / (1 - |G|): infinite at |G| = 1, undefined above
  Figure mismatch_loss_db;  // -10 log10 (1 - |G|^2): infinite at |G| = 1, undefined above
  // |X| / R = 2 |G| |sin a| / (1 - |G|^2), the reference impedance cancelled:
  // infinite at |G| = 1 (R = 0) but where sin a = 0 (Z = 0, 0 / 0: undefined),
  // undefined above (R < 0).
  Figure q;
};

ReflectionFigures reflection_figures(float magnitude, float degrees);

// The same of |G| alone, as plain doubles for an axis or a limit: -20 log10
// |G| in dB (infinite for G = 0) and (1 + |G|) / (1 - |G|) (infinite from
// |G| = 1 up); and the |G| of a VSWR, (s - 1) / (s + 1).
double return_loss_db(double size);
double vswr_of(double size);
double size_of_vswr(double vswr);

// The sine and the cosine of an angle in degrees, in double or in long
// double, the angle first reduced exactly to within 45 degrees of a multiple
// of 90: exact at the multiples of 90 (sin 180 degrees is 0, not the sine of
// the number nearest to pi).
template <class Real>
struct DegreeSineCosine {
  Real sine, cosine;
};
template <class Real>
DegreeSineCosine<Real> sine_cosine_degrees(Real degrees);

}  // namespace gamtool
