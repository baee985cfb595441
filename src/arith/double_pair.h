// Values as the unevaluated sum of two doubles, and the steps that make such
// pairs exactly (Knuth's, Dekker's), for the sine and cosine and for the
// tests of exactness in doubles.
#pragma once

namespace kelvor {

struct Double2 {
  double hi;
  double lo;
};

// a + b exactly: the rounded sum and its rounding error.
inline Double2 two_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
inline Double2 fast_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}
constexpr Double2 split(double a) {  // hi has 26 bits at most, lo the rest
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}
// a b exactly, a and b given with their halves.
inline Double2 two_product(double a, Double2 a_halves, double b, Double2 b_halves) {
  const double p = a * b;
  return {
      p, ((a_halves.hi * b_halves.hi - p) + a_halves.hi * b_halves.lo + a_halves.lo * b_halves.hi) +
             a_halves.lo * b_halves.lo};
}

}  // namespace kelvor
