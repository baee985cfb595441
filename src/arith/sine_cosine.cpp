#include "arith/sine_cosine.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Both functions reduce the angle x exactly: x = q pi/2 + r with |r| <= pi/4,
// r held as a 128-bit significand.  The fast method then sums the Taylor
// series of sin r and cos r in pairs of doubles (about 2^-70 relative error)
// and keeps its result where that error cannot move the rounding to a
// double, some 999 cases in 1,000; the others, and the exact method, sum
// the series in 128-bit fixed point.

namespace kelvor {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// A value as the unevaluated sum of two doubles.
struct Double2 {
  double hi;
  double lo;
};

// The constants, from tools/gen_angle_constants.py.
// 2/pi: 320 bits after the binary point, the most significant word first.
constexpr std::uint64_t kTwoOverPi[5] = {0xA2F9836E4E441529, 0xFC2757D1F534DDC0,
                                         0xDB6295993C439041, 0xFE5163ABDEBBC561,
                                         0xB7246E3A424DD2E0};
// pi/2 times 2^126.
constexpr u128 kHalfPi = u128{0x6487ED5110B4611A} << 64 | 0x62633145C06E0E68;
constexpr Double2 kInverse3Factorial{0x1.5555555555555p-3, 0x1.5555555555555p-57};
constexpr Double2 kInverse5Factorial{0x1.1111111111111p-7, 0x1.1111111111111p-63};
constexpr Double2 kInverse7Factorial{0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73};
constexpr Double2 kInverse4Factorial{0x1.5555555555555p-5, 0x1.5555555555555p-59};
constexpr Double2 kInverse6Factorial{0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65};

// --- The reduction ---------------------------------------------------------

// |x| = q pi/2 + r (r < 0 when negative), |r| = mag 2^exp with bit 127 of
// mag set and |r| <= pi/4.
struct Reduced {
  unsigned quadrant;  // q mod 4
  bool negative;
  u128 mag;
  int exp;
};

struct U256 {
  u128 hi;
  u128 lo;
};

U256 multiply(u128 a, u128 b) {
  const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
  const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
  const u128 p00 = u128{a0} * b0, p01 = u128{a0} * b1, p10 = u128{a1} * b0, p11 = u128{a1} * b1;
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64), mid << 64 | static_cast<u64>(p00)};
}

// (a b) / 2^127, for a product below 2^255: the product of two fractions with
// 127 bits after the binary point.
u128 multiply_fractions(u128 a, u128 b) {
  const U256 p = multiply(a, b);
  return p.hi << 1 | p.lo >> 127;
}

int leading_zeros(u128 v) {
  const u64 hi = static_cast<u64>(v >> 64);
  return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<u64>(v));
}

// The 64 bits of a 384-bit number (six words, the least significant first)
// from bit pos up; bits past the top are zeros.
u64 bits64(const u64 (&p)[6], int pos) {
  const int word = pos >> 6, shift = pos & 63;
  if (word >= 6) return 0;
  u64 bits = p[word] >> shift;
  if (shift != 0 && word + 1 < 6) bits |= p[word + 1] << (64 - shift);
  return bits;
}

// An angle whose magnitude m 2^e is below pi/4: it is its own remainder.
Reduced unreduced(std::uint32_t m, int e) {
  const int lead = 31 - std::countl_zero(m);
  return {0, false, u128{m} << (127 - lead), e - (127 - lead)};
}

// Payne and Hanek's reduction, exact to far more bits than a single needs:
// x 2/pi is formed from enough bits of 2/pi that its integer part and the
// first 120 significant bits of its fraction are right.
//   requires pi/4 <= m 2^e < 2^31, m < 2^24 (so -24 <= e <= 7)
Reduced reduced(std::uint32_t m, int e) {
  u64 p[6];
  u128 carry = 0;
  for (int i = 0; i < 5; ++i) {
    const u128 t = u128{m} * kTwoOverPi[4 - i] + carry;
    p[i] = static_cast<u64>(t);
    carry = t >> 64;
  }
  p[5] = static_cast<u64>(carry);
  // x 2/pi = p 2^(e-320): its binary point lies before bit k.
  const int k = 320 - e;
  Reduced r{static_cast<unsigned>(bits64(p, k)) & 3, false, 0, 0};
  if ((bits64(p, k - 1) & 1) != 0) {
    // A fraction of one half or more: the next multiple of pi/2 is nearer,
    // and the remainder is 1 - fraction below it, the two's complement.
    bool carry_in = true;
    for (u64& w : p) {
      w = ~w;
      if (carry_in) carry_in = ++w == 0;
    }
    ++r.quadrant;
    r.negative = true;
  }
  // The fraction alone: the k bits below the binary point.
  for (int i = 0; i < 6; ++i) {
    if (64 * i >= k) {
      p[i] = 0;
    } else if (64 * (i + 1) > k) {
      p[i] &= (u64{1} << (k - 64 * i)) - 1;
    }
  }
  // Its leading one.  A single comes no nearer a multiple of pi/2 than about
  // 2^-62 of it, so the fraction has well over 128 significant bits.
  int lead = 0;
  for (int i = 5; i >= 0; --i) {
    if (p[i] != 0) {
      lead = 64 * i + 63 - std::countl_zero(p[i]);
      break;
    }
  }
  const int low = lead - 127;
  const u128 fraction = u128{bits64(p, low + 64)} << 64 | bits64(p, low);
  // |r| = fraction 2^(low - k) pi/2 = product 2^(lead - k - 253).
  const U256 product = multiply(fraction, kHalfPi);
  if ((product.hi >> 126) != 0) {
    r.mag = product.hi << 1 | product.lo >> 127;
    r.exp = lead - k - 126;
  } else {
    r.mag = product.hi << 2 | product.lo >> 126;
    r.exp = lead - k - 127;
  }
  return r;
}

// --- Putting the results in their quadrant ------------------------------------

SineCosine placed(double sine_r, double cosine_r, const Reduced& r, bool angle_negative) {
  const double s = r.negative ? -sine_r : sine_r;
  double sine, cosine;
  switch (r.quadrant & 3) {
    case 0: sine = s, cosine = cosine_r; break;
    case 1: sine = cosine_r, cosine = -s; break;
    case 2: sine = -s, cosine = -cosine_r; break;
    default: sine = -cosine_r, cosine = s; break;
  }
  return {angle_negative ? -sine : sine, cosine};
}

double power_of_two(int n) {  // a normal double
  return std::bit_cast<double>(static_cast<u64>(n + 1023) << 52);
}

// --- The exact method: the series in 128-bit fixed point --------------------------

constexpr u128 kOne = u128{1} << 127;

struct InverseFactorials {
  u128 of[35];  // 1/n! with 127 bits after the binary point, truncated
  constexpr InverseFactorials() : of{} {
    of[0] = kOne;
    for (unsigned n = 1; n < 35; ++n) of[n] = of[n - 1] / n;
  }
};
constexpr InverseFactorials kInverse;

// v 2^e rounded to the nearest double; a normal one.
double nearest_double(u128 v, int e) {
  int shift = 128 - leading_zeros(v) - 53;
  u64 significand;
  if (shift <= 0) {
    significand = static_cast<u64>(v) << -shift;
  } else {
    significand = static_cast<u64>(v >> shift);
    const u128 rest = v & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (significand & 1) != 0)) ++significand;
    if (significand == u64{1} << 53) {
      significand >>= 1;
      ++shift;
    }
  }
  return std::bit_cast<double>(static_cast<u64>(e + shift + 52 + 1023) << 52 |
                               (significand & ((u64{1} << 52) - 1)));
}

// sin |r| and cos |r|.  Terms up to z^16 / 33! and z^17 / 34! (z = r^2 <=
// 0.62): the first left out is below 2^-130.
SineCosine exact_of(const Reduced& r) {
  const int shift = -(r.exp + 127);  // r as a fraction: r < 1, so at least 1
  const u128 q = shift >= 128 ? 0 : r.mag >> shift;
  const u128 z = multiply_fractions(q, q);
  // sin r / r = 1 - z/3! + z^2/5! - ...: every partial sum is positive.
  u128 p = kInverse.of[33];
  for (int n = 31; n >= 3; n -= 2) p = kInverse.of[n] - multiply_fractions(z, p);
  const u128 sine = multiply_fractions(r.mag, kOne - multiply_fractions(z, p));
  // cos r = 1 - z/2! + z^2/4! - ...
  p = kInverse.of[34];
  for (int n = 32; n >= 2; n -= 2) p = kInverse.of[n] - multiply_fractions(z, p);
  const u128 cosine = kOne - multiply_fractions(z, p);
  return {nearest_double(sine, r.exp), nearest_double(cosine, -127)};
}

// --- The fast method: the series in pairs of doubles -------------------------------

// Each step exact (Knuth's, Dekker's), then the usual pair arithmetic, whose
// operations keep about 2^-104 of their results.
Double2 two_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
Double2 fast_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}
Double2 split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}
Double2 two_product(double a, double b) {
  const double p = a * b;
  const Double2 x = split(a), y = split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}
Double2 operator+(Double2 a, Double2 b) {
  const Double2 s = two_sum(a.hi, b.hi);
  return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}
Double2 operator*(Double2 a, Double2 b) {
  const Double2 p = two_product(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}
Double2 operator*(Double2 a, double b) {
  const Double2 p = two_product(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}
Double2 operator-(Double2 a) { return {-a.hi, -a.lo}; }

Double2 to_double2(const Reduced& r) {
  // The top 64 bits rounded to a double, and what that leaves, below 2^75.
  const double top = static_cast<double>(static_cast<u64>(r.mag >> 64));
  const u128 rest_bits = r.mag - (static_cast<u128>(top) << 64);
  const double rest = static_cast<double>(static_cast<i128>(rest_bits));
  return fast_two_sum(top * power_of_two(r.exp + 64), rest * power_of_two(r.exp));
}

// hi + lo (|lo| at most half an ulp of hi), within err of the exact value:
// whether hi is then the nearest double to it for certain.
bool surely_nearest(Double2 v, double err) {
  const u64 bits = std::bit_cast<u64>(v.hi);
  const bool away_from_zero = (v.lo > 0) == (v.hi > 0);
  const double neighbour = std::bit_cast<double>(away_from_zero ? bits + 1 : bits - 1);
  return std::fabs(v.lo) + err < std::fabs(neighbour - v.hi) * 0.5;
}

// Below 2^-70 of the result, with room to spare: the series are cut after
// terms of about 2^-81, the tail of each is summed in doubles from the fourth
// term on, where its error stays below 2^-70.
constexpr double kFastError = 0x1p-64;

bool fast_of(const Reduced& reduced, SineCosine& out) {
  const Double2 r = to_double2(reduced);
  const Double2 z = two_product(r.hi, r.hi) + Double2{2 * r.hi * r.lo, 0};
  const double w = z.hi;
  // sin r = r + r z (-1/3! + z (1/5! + z (-1/7! + z tail)))
  const double sine_tail =
      1.0 / 362880 +
      w * (-1.0 / 39916800 +
           w * (1.0 / 6227020800 +
                w * (-1.0 / 1307674368000 +
                     w * (1.0 / 355687428096000 +
                          w * (-1.0 / 121645100408832000 + w * (1.0 / 51090942171709440000.0))))));
  const Double2 s =
      z * (-kInverse3Factorial + z * (kInverse5Factorial + z * (-kInverse7Factorial + z * sine_tail)));
  const Double2 sine = r + r * s;
  // cos r = 1 + z (-1/2 + z (1/4! + z (-1/6! + z tail)))
  const double cosine_tail =
      1.0 / 40320 +
      w * (-1.0 / 3628800 +
           w * (1.0 / 479001600 +
                w * (-1.0 / 87178291200 +
                     w * (1.0 / 20922789888000 +
                          w * (-1.0 / 6402373705728000 +
                               w * (1.0 / 2432902008176640000.0 +
                                    w * (-1.0 / 1124000727777607680000.0)))))));
  const Double2 cosine =
      Double2{1, 0} +
      z * (Double2{-0.5, 0} + z * (kInverse4Factorial + z * (-kInverse6Factorial + z * cosine_tail)));
  if (!surely_nearest(sine, std::fabs(sine.hi) * kFastError) ||
      !surely_nearest(cosine, std::fabs(cosine.hi) * kFastError)) {
    return false;
  }
  out = {sine.hi, cosine.hi};
  return true;
}

// --- The angle ------------------------------------------------------------------

// The smallest single above pi/4.
constexpr std::uint32_t kQuarterPiBits = 0x3F490FDB;

struct Angle {
  bool negative;
  std::uint32_t magnitude_bits;
  std::uint32_t m;  // |angle| = m 2^e
  int e;
};

Angle angle_of(float angle) {
  const auto bits = std::bit_cast<std::uint32_t>(angle);
  const std::uint32_t magnitude = bits & 0x7FFFFFFF, exponent = magnitude >> 23;
  const std::uint32_t fraction = magnitude & 0x7FFFFF;
  if (exponent == 0) return {bits != magnitude, magnitude, fraction, -149};
  return {bits != magnitude, magnitude, fraction | 0x800000, static_cast<int>(exponent) - 150};
}

Reduced reduced_of(const Angle& a) {
  return a.magnitude_bits < kQuarterPiBits ? unreduced(a.m, a.e) : reduced(a.m, a.e);
}

}  // namespace

SineCosine sine_cosine(float angle) {
  const Angle a = angle_of(angle);
  // Below 2^-27, sin x is x and cos x is 1 to the nearest double: x^2/6 and
  // x^2/2 fall short of half an ulp.  That takes in the zeros.
  if (a.magnitude_bits < 0x32000000) return {angle, 1.0};
  const Reduced r = reduced_of(a);
  SineCosine of_r;
  if (!fast_of(r, of_r)) of_r = exact_of(r);
  return placed(of_r.sine, of_r.cosine, r, a.negative);
}

SineCosine sine_cosine_exact(float angle) {
  const Angle a = angle_of(angle);
  if (a.m == 0) return {angle, 1.0};
  const Reduced r = reduced_of(a);
  const SineCosine of_r = exact_of(r);
  return placed(of_r.sine, of_r.cosine, r, a.negative);
}

}  // namespace kelvor
