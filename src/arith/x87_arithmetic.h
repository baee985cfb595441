// The coprocessor kind of the extended arithmetic: the x87 `long double`.
//
// Every operation rounds to the 64-bit significand (the x87 precision control
// that Linux sets), to nearest with ties to even.  The hardware exceptions stay
// masked; each fault is found from the operands or the result at the
// operation that causes it and raised there.
//
// The software kind (soft_arithmetic.h) has the same static interface and the
// same bits, so the computation and number input are written once, as
// templates over the kind.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "errors/float_env.h"
#include "errors/run_error.h"

#if KELVOR_HAVE_X87
static_assert(LDBL_MANT_DIG == 64, "x87 long double expected");
#endif

namespace kelvor {

// A single of magnitude 2^128 - 2^103 or more would round beyond the largest
// single: that store overflows.
inline constexpr double kSingleOverflowBound = 0x1.ffffffp127;

// The 80-bit pattern of an extended value, for tests that compare kinds.
struct ExtendedBits {
  std::uint64_t significand;  // explicit integer bit included
  std::uint16_t sign_exponent;
  bool operator==(const ExtendedBits&) const = default;
};

#if KELVOR_HAVE_X87
struct X87Arithmetic {
  using Ext = long double;

  static Ext from_single(float f) { return f; }
  static Ext from_double(double d) { return d; }
  static Ext from_u64(std::uint64_t v) { return static_cast<long double>(v); }
  static Ext from_i32(std::int32_t v) { return v; }
  // significand * 2^exponent, exact when it lies in the extended range.
  static Ext from_parts(std::uint64_t significand, int exponent) {
    return std::ldexp(static_cast<long double>(significand), exponent);
  }

  static Ext add(Ext a, Ext b) { return a + b; }
  static Ext sub(Ext a, Ext b) { return a - b; }
  static Ext mul(Ext a, Ext b) { return a * b; }
  // 0/0 is an invalid operation (error 6, which outranks division by zero);
  // anything else over zero is error 11.
  static Ext div(Ext a, Ext b) {
    if (b == 0) raise_error(a == 0 ? kOverflow : kDivisionByZero);
    return a / b;
  }
  static Ext neg(Ext a) { return -a; }

  static bool is_zero(Ext a) { return a == 0; }
  static bool is_negative(Ext a) { return std::signbit(a); }
  // |a| >= |b|
  static bool magnitude_at_least(Ext a, Ext b) { return std::fabs(a) >= std::fabs(b); }

  // Store to a single: one rounding, gradual underflow, error 6 on overflow.
  // To nearest, exactly the values of magnitude 2^128 - 2^103 or more round
  // to an infinity, so the stored single tells (a NaN is an overflow too).
  static float to_single(Ext x) {
    const float f = static_cast<float>(x);
    if (!(std::fabs(f) <= FLT_MAX)) raise_error(kOverflow);
    return f;
  }
  // Store to a double: one rounding, gradual underflow.  The caller has
  // excluded values beyond the double range.
  static double to_double(Ext x) { return static_cast<double>(x); }

  static ExtendedBits bits(Ext x) {
    unsigned char raw[sizeof(long double)];
    std::memcpy(raw, &x, sizeof raw);
    ExtendedBits b{};
    std::memcpy(&b.significand, raw, 8);
    std::memcpy(&b.sign_exponent, raw + 8, 2);
    return b;
  }
};
#endif

}  // namespace kelvor
