// The software kind of the extended arithmetic: the x87 80-bit operations in
// plain integer arithmetic, for machines without the coprocessor and for runs
// with NO87 set.
//
// Same static interface and same bits as X87Arithmetic (x87_arithmetic.h):
// every operation rounds its exact result once to the 64-bit significand, to
// nearest with ties to even, and the stores round once more to 24 or 53 bits
// with gradual underflow.
//
// A value is kept unpacked: sign, the exponent of the significand's top bit,
// and the significand with its top bit set.  Extended denormals are kept
// normalised with an exponent below -16382, so every operation sees one form.
// The extended range behaves as on the coprocessor with its exceptions masked:
// a result beyond it becomes an infinity of its sign, a result below the
// normal range is rounded to the denormal grid (2^-16445), and an invalid
// operation gives the default NaN (sign set, significand C000000000000000).
// Infinities and NaNs are carried along without a fault of their own; a store
// to a single turns them into error 6 like the coprocessor kind.
//
// The common case of each operation (finite, non-zero operands, result in the
// normal range) is inline below; zeros, infinities, NaNs and results at the
// ends of the range go to the out-of-line functions of soft_arithmetic.cpp.
#pragma once

#include <bit>
#include <cstdint>

#include "arith/x87_arithmetic.h"
#include "errors/run_error.h"

namespace kelvor {

struct SoftArithmetic {
  __extension__ using u128 = unsigned __int128;

  static constexpr std::int32_t kMaxExponent = 16383;  // of the largest finite value
  static constexpr std::int32_t kMinNormalExponent = -16382;
  static constexpr std::int32_t kMinDenormalExponent = -16445;  // the denormal grid
  // Outside every finite exponent, and far enough that sums and differences of
  // two exponents stay in range of int32 and outside the finite ones.
  static constexpr std::int32_t kZeroExponent = -(1 << 17);
  static constexpr std::int32_t kSpecialExponent = 1 << 17;  // infinities and NaNs
  static constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

  struct Ext {
    // Top bit set for every value but zero.  An infinity has only the top bit,
    // a NaN has more.
    std::uint64_t significand = 0;
    // value = significand * 2^(exponent - 63)
    std::int32_t exponent = kZeroExponent;
    std::uint32_t negative = 0;  // 1 for a negative value (a NaN or zero too), else 0
  };

  static Ext from_single(float f) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    const std::uint32_t field = (u >> 23) & 0xFF;
    const std::uint32_t fraction = u & 0x7FFFFF;
    if (field - 1 < 0xFE) {
      return {std::uint64_t{fraction | 0x800000} << 40, static_cast<std::int32_t>(field) - 127,
              u >> 31};
    }
    return from_single_special(u);
  }
  static Ext from_double(double d) {
    const auto u = std::bit_cast<std::uint64_t>(d);
    const auto field = static_cast<std::uint32_t>(u >> 52) & 0x7FF;
    if (field - 1 < 0x7FE) {
      return {(u << 11) | kIntegerBit, static_cast<std::int32_t>(field) - 1023,
              static_cast<std::uint32_t>(u >> 63)};
    }
    return from_double_special(u);
  }
  static Ext from_u64(std::uint64_t v) {
    if (v == 0) return {};
    const int lz = std::countl_zero(v);
    return {v << lz, 63 - lz, 0};
  }
  static Ext from_i32(std::int32_t v) {
    const std::uint32_t magnitude =
        v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    Ext x = from_u64(magnitude);
    x.negative = v < 0 ? 1 : 0;
    return x;
  }
  // significand * 2^exponent, exact when it lies in the extended range;
  // otherwise rounded like any result (an infinity, a denormal or a zero).
  static Ext from_parts(std::uint64_t significand, int exponent) {
    if (significand == 0) return {};
    const int lz = std::countl_zero(significand);
    // Far beyond either end the result is the same infinity or zero; the clamp
    // keeps the exponent arithmetic in range.
    const std::int32_t scale = exponent < -70000 ? -70000 : exponent > 70000 ? 70000 : exponent;
    const std::int32_t e = 63 - lz + scale;
    if (e >= kMinNormalExponent && e <= kMaxExponent) return {significand << lz, e, 0};
    return round_pack_slow(0, e, u128{significand << lz} << 64);
  }

  // The operations are inlined always: a call passes the value through memory.
  [[gnu::always_inline]] static Ext add(Ext a, Ext b) {
    if (!both_finite_nonzero(a, b)) {
      return add_special(a.significand, a.exponent, a.negative, b.significand, b.exponent,
                         b.negative);
    }
    // Step 1: x is the operand of the larger magnitude, y the other; the result
    //    takes x's sign.  Chosen without a branch, like the sum or difference
    //    below: in the computation both are as good as random.
    const bool swap = magnitude_key(b) > magnitude_key(a);
    const std::uint64_t xs = swap ? b.significand : a.significand;
    const std::uint64_t ys = swap ? a.significand : b.significand;
    const std::int32_t xe = swap ? b.exponent : a.exponent;
    const std::uint32_t xn = swap ? b.negative : a.negative;
    const auto d = static_cast<std::uint32_t>(xe - (swap ? a.exponent : b.exponent));
    // Step 2: y aligned below x's significand in two words: yh against x's, yl the
    //    64 bits below, and the bits beyond those jammed into bit 0 of yl,
    //    which lies at least two bits below any rounding position the result
    //    can have (bits are lost only when y is below a 64th of x).
    std::uint64_t yh = 0;
    std::uint64_t yl = 1;
    if (d < 64) {
      yh = ys >> d;
      yl = (ys << (63 - d)) << 1;
    } else if (d < 128) {
      yl = (ys >> (d - 64)) | (((ys << (127 - d)) << 1) != 0 ? 1u : 0u);
    }
    // Step 3: The exact sum with its carry, or the exact difference (but for the
    //    jam bit); chosen without a branch, since in the computation the signs
    //    are as good as random.
    const bool same = a.negative == b.negative;
    const std::uint64_t sum = xs + yh;
    const std::uint64_t carry = same && sum < xs ? 1 : 0;
    std::uint64_t hi = same ? sum : xs - yh - (yl != 0 ? 1 : 0);
    std::uint64_t lo = same ? yl : 0 - yl;
    std::int32_t e = xe + static_cast<std::int32_t>(carry);
    // Step 4: A carry shifts right by one bit.  The bit it drops is zero: a carry
    //    needs d < 64, where yl ends in a zero.
    lo = (lo >> carry) | ((hi << 63) & (0 - carry));
    hi = (hi >> carry) | (carry << 63);
    // Step 5: A difference is normalised to the left.  Only y within a factor of 2
    //    of x empties the top word; only y equal to x cancels to zero, which is
    //    +0 when rounding to nearest.
    if (hi == 0) {
      if (lo == 0) return {};
      hi = lo;
      lo = 0;
      e -= 64;
    }
    const int lz = std::countl_zero(hi);
    hi = (hi << lz) | ((lo >> 1) >> (63 - lz));
    lo <<= lz;
    return round_pack(xn, e - lz, (u128{hi} << 64) | lo);
  }
  [[gnu::always_inline]] static Ext sub(Ext a, Ext b) {
    // A NaN keeps its sign through the subtraction.
    if (!is_nan(b)) b.negative ^= 1;
    return add(a, b);
  }
  [[gnu::always_inline]] static Ext mul(Ext a, Ext b) {
    if (!both_finite_nonzero(a, b)) {
      return mul_special(a.significand, a.exponent, a.negative, b.significand, b.exponent,
                         b.negative);
    }
    // The product of two significands of 64 bits is exact in 128 with its top
    // bit at 127 or 126.
    const u128 p = u128{a.significand} * b.significand;
    const auto low = static_cast<std::uint64_t>(p >> 127) ^ 1;  // 1 when the top bit is at 126
    const u128 normal = p + (p & (0 - u128{low}));
    return round_pack(a.negative ^ b.negative,
                      a.exponent + b.exponent + 1 - static_cast<std::int32_t>(low), normal);
  }
  // 0/0 is an invalid operation (error 6, which outranks division by zero);
  // anything else over zero is error 11.
  [[gnu::always_inline]] static Ext div(Ext a, Ext b) {
    if (b.significand == 0) raise_error(a.significand == 0 ? kOverflow : kDivisionByZero);
    if (!both_finite_nonzero(a, b)) {
      return div_special(a.significand, a.exponent, a.negative, b.significand, b.exponent,
                         b.negative);
    }
    // Step 1: A quotient of 64 bits: the dividend shifted by one more bit when its
    //    significand is below the divisor's, so that q lies in [2^63, 2^64).
    const std::uint32_t below = a.significand < b.significand ? 1 : 0;
    const u128 n = u128{a.significand} << (63 + below);
    const auto q = static_cast<std::uint64_t>(n / b.significand);
    const std::uint64_t r = static_cast<std::uint64_t>(n) - q * b.significand;
    // Step 2: The remainder against half the divisor gives the rounding bits below
    //    q: above, at (which cannot happen for 64-bit operands) or below half.
    const std::uint64_t rest = b.significand - r;
    const std::uint64_t low = r == 0      ? 0
                              : r > rest  ? (kIntegerBit | 1)
                              : r == rest ? kIntegerBit
                                          : 1;
    return round_pack(a.negative ^ b.negative,
                      a.exponent - b.exponent - static_cast<std::int32_t>(below),
                      (u128{q} << 64) | low);
  }
  static Ext neg(Ext a) {
    a.negative ^= 1;
    return a;
  }

  static bool is_zero(Ext a) { return a.significand == 0; }
  static bool is_negative(Ext a) { return a.negative != 0; }
  // |a| >= |b|; false when either is a NaN.
  static bool magnitude_at_least(Ext a, Ext b) {
    if (is_nan(a) || is_nan(b)) return false;
    return a.exponent > b.exponent || (a.exponent == b.exponent && a.significand >= b.significand);
  }

  // Store to a single: one rounding, gradual underflow, error 6 on overflow.
  static float to_single(Ext x) {
    // Step 1: Overflow.  |x| >= kSingleOverflowBound (and every infinity or NaN) would round
    //    beyond the largest single.
    if (x.exponent > kSingleBoundExponent ||
        (x.exponent == kSingleBoundExponent && x.significand >= kSingleBoundSignificand)) {
      raise_error(kOverflow);
    }
    // Step 2: Normal: the field below the implicit bit plus the rounded 24 bits;
    //    a carry out of the significand steps the exponent field.  Below
    //    2^-126 the value is rounded to the subnormal grid 2^-149, and a carry
    //    there makes the smallest normal single all the same.
    const std::uint32_t sign = x.negative << 31;
    if (x.exponent >= -126) {
      return std::bit_cast<float>(sign |
                                  ((static_cast<std::uint32_t>(x.exponent + 126) << 23) +
                                   static_cast<std::uint32_t>(round_shift(x.significand, 40))));
    }
    return std::bit_cast<float>(
        sign | static_cast<std::uint32_t>(round_shift(x.significand, -86 - x.exponent)));
  }
  // Store to a double: one rounding, gradual underflow.  The caller has
  // excluded values beyond the double range; they give an infinity here.
  static double to_double(Ext x) {
    const std::uint64_t sign = std::uint64_t{x.negative} << 63;
    if (x.exponent >= -1022) {
      if (x.exponent > 1023) {
        return std::bit_cast<double>(sign | double_beyond_range(x.significand, x.exponent));
      }
      // A carry at exponent 1023 steps the field to 7FF: the infinity.
      return std::bit_cast<double>(sign | ((static_cast<std::uint64_t>(x.exponent + 1022) << 52) +
                                           round_shift(x.significand, 11)));
    }
    return std::bit_cast<double>(sign | round_shift(x.significand, -1011 - x.exponent));
  }

  static ExtendedBits bits(Ext x) {
    const auto sign = static_cast<std::uint16_t>(x.negative << 15);
    if (x.significand == 0) return {0, sign};
    if (x.exponent == kSpecialExponent)
      return {x.significand, static_cast<std::uint16_t>(sign | 0x7FFF)};
    if (x.exponent >= kMinNormalExponent) {
      return {x.significand, static_cast<std::uint16_t>(sign | (x.exponent + 16383))};
    }
    return {x.significand >> (kMinNormalExponent - x.exponent), sign};
  }

  // Internals, public for the out-of-line part and for tests.

  static bool is_nan(Ext a) {
    return a.exponent == kSpecialExponent && a.significand != kIntegerBit;
  }

  // True when both are finite and non-zero: one unsigned test of both
  // exponents, since zeros and specials lie far outside the finite range.
  static bool both_finite_nonzero(Ext a, Ext b) {
    const auto ua = static_cast<std::uint32_t>(a.exponent - kMinDenormalExponent);
    const auto ub = static_cast<std::uint32_t>(b.exponent - kMinDenormalExponent);
    static_assert(kMaxExponent - kMinDenormalExponent < (1 << 16));
    static_assert(kSpecialExponent - kMinDenormalExponent >= (1 << 16));
    return ((ua | ub) >> 16) == 0;
  }

  // Orders finite values by magnitude.
  static u128 magnitude_key(Ext a) {
    return u128{static_cast<std::uint32_t>(a.exponent - kMinDenormalExponent)} << 64 |
           a.significand;
  }

  // v / 2^drop rounded to nearest, ties to even; drop >= 1.
  static std::uint64_t round_shift(std::uint64_t v, std::int32_t drop) {
    if (drop >= 64) return drop == 64 && v > kIntegerBit ? 1 : 0;
    const std::uint64_t keep = v >> drop;
    const std::uint64_t rest = v << (64 - drop);  // the dropped bits, the half bit on top
    return keep + ((rest >> 63) & (((rest << 1) != 0 ? 1u : 0u) | (keep & 1)));
  }

  // The value m * 2^(e - 127), m with its top bit set, rounded to the extended
  // format.  Exponents up to 16382 cannot overflow by the carry of rounding.
  static Ext round_pack(std::uint32_t negative, std::int32_t e, u128 m) {
    constexpr auto kRange = static_cast<std::uint32_t>(kMaxExponent - 1 - kMinNormalExponent);
    if (static_cast<std::uint32_t>(e - kMinNormalExponent) <= kRange) {
      std::uint64_t hi = static_cast<std::uint64_t>(m >> 64);
      const auto lo = static_cast<std::uint64_t>(m);
      hi += (lo >> 63) & (((lo << 1) != 0 ? 1u : 0u) | (hi & 1));
      if (hi == 0) return {kIntegerBit, e + 1, negative};
      return {hi, e, negative};
    }
    return round_pack_slow(negative, e, m);
  }

  static Ext round_pack_slow(std::uint32_t negative, std::int32_t e, u128 m);
  static Ext from_single_special(std::uint32_t u);
  static Ext from_double_special(std::uint64_t u);
  // The operands go as their parts: an Ext whose address is taken, or that
  // is packed for a call, passes through memory on the common path too.
  static Ext add_special(std::uint64_t as, std::int32_t ae, std::uint32_t an, std::uint64_t bs,
                         std::int32_t be, std::uint32_t bn);
  static Ext mul_special(std::uint64_t as, std::int32_t ae, std::uint32_t an, std::uint64_t bs,
                         std::int32_t be, std::uint32_t bn);
  static Ext div_special(std::uint64_t as, std::int32_t ae, std::uint32_t an, std::uint64_t bs,
                         std::int32_t be, std::uint32_t bn);
  // no sign
  static std::uint64_t double_beyond_range(std::uint64_t significand, std::int32_t exponent);

  // kSingleOverflowBound unpacked: the store to a single faults from there up.
  static constexpr std::int32_t kSingleBoundExponent =
      static_cast<std::int32_t>((std::bit_cast<std::uint64_t>(kSingleOverflowBound) >> 52) &
                                0x7FF) -
      1023;
  static constexpr std::uint64_t kSingleBoundSignificand =
      (std::bit_cast<std::uint64_t>(kSingleOverflowBound) << 11) | kIntegerBit;
  static_assert(kSingleBoundExponent == 127 && kSingleBoundSignificand == 0xFFFFFF8000000000);
};

}  // namespace kelvor
