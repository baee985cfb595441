#include "arith/soft_arithmetic.h"

namespace kelvor {

namespace {

using Ext = SoftArithmetic::Ext;
using u128 = SoftArithmetic::u128;

constexpr Ext zero(std::uint32_t negative) { return {0, SoftArithmetic::kZeroExponent, negative}; }
constexpr Ext infinity(std::uint32_t negative) {
  return {SoftArithmetic::kIntegerBit, SoftArithmetic::kSpecialExponent, negative};
}
// What an invalid operation delivers with the exception masked.
constexpr Ext default_nan() {
  return {SoftArithmetic::kIntegerBit | SoftArithmetic::kQuietBit, SoftArithmetic::kSpecialExponent,
          1};
}

// An operation with a NaN operand delivers that NaN made quiet; of two, the
// one with the larger significand, and of two equal ones the positive one.
Ext propagate_nan(const Ext& a, const Ext& b) {
  Ext r = a;
  if (!SoftArithmetic::is_nan(a)) {
    r = b;
  } else if (SoftArithmetic::is_nan(b)) {
    if (b.significand > a.significand ||
        (b.significand == a.significand && b.negative < a.negative))
      r = b;
  }
  r.significand |= SoftArithmetic::kQuietBit;
  return r;
}

}  // namespace

Ext SoftArithmetic::round_pack_slow(std::uint32_t negative, std::int32_t e, u128 m) {
  // Step 1: Normal range: the carry of rounding can step past the largest exponent.
  if (e >= kMinNormalExponent) {
    std::uint64_t hi = static_cast<std::uint64_t>(m >> 64);
    const auto lo = static_cast<std::uint64_t>(m);
    hi += (lo >> 63) & (((lo << 1) != 0 ? 1u : 0u) | (hi & 1));
    if (hi == 0) {
      hi = kIntegerBit;
      ++e;
    }
    if (e > kMaxExponent) return infinity(negative);
    return {hi, e, negative};
  }
  // Step 2: Below the normal range m is rounded once, to the denormal grid 2^-16445,
  //    which lies `drop` (at least 65) bits above bit 0 of m.  Rounding up to
  //    2^63 units gives the smallest normal value.
  const std::int64_t drop = 64 + std::int64_t{kMinNormalExponent} - e;
  std::uint64_t q;
  if (drop > 128) {
    q = 0;
  } else if (drop == 128) {
    q = m > (u128{1} << 127) ? 1 : 0;
  } else {
    const auto keep = static_cast<std::uint64_t>(m >> drop);
    const u128 rest = m << (128 - drop);
    q = keep +
        static_cast<std::uint64_t>((rest >> 127) & (((rest << 1) != 0 ? 1u : 0u) | (keep & 1)));
  }
  if (q == 0) return zero(negative);
  const int lz = std::countl_zero(q);
  return {q << lz, kMinDenormalExponent + 63 - lz, negative};
}

Ext SoftArithmetic::from_single_special(std::uint32_t u) {
  const std::uint32_t negative = u >> 31;
  const std::uint64_t fraction = u & 0x7FFFFF;
  if (((u >> 23) & 0xFF) == 0) {
    if (fraction == 0) return zero(negative);
    // Subnormal: fraction * 2^-149.
    const int lz = std::countl_zero(fraction);
    return {fraction << lz, -86 - lz, negative};
  }
  if (fraction == 0) return infinity(negative);
  return {kIntegerBit | kQuietBit | (fraction << 40), kSpecialExponent, negative};
}

Ext SoftArithmetic::from_double_special(std::uint64_t u) {
  const auto negative = static_cast<std::uint32_t>(u >> 63);
  const std::uint64_t fraction = u & 0xFFFFFFFFFFFFF;
  if (((u >> 52) & 0x7FF) == 0) {
    if (fraction == 0) return zero(negative);
    // Subnormal: fraction * 2^-1074.
    const int lz = std::countl_zero(fraction);
    return {fraction << lz, -1011 - lz, negative};
  }
  if (fraction == 0) return infinity(negative);
  return {kIntegerBit | kQuietBit | (fraction << 11), kSpecialExponent, negative};
}

Ext SoftArithmetic::add_special(std::uint64_t as, std::int32_t ae, std::uint32_t an,
                                std::uint64_t bs, std::int32_t be, std::uint32_t bn) {
  const Ext a{as, ae, an};
  const Ext b{bs, be, bn};
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  if (a.exponent == kSpecialExponent) {
    if (b.exponent == kSpecialExponent && a.negative != b.negative) return default_nan();
    return a;
  }
  if (b.exponent == kSpecialExponent) return b;
  // Rounding to nearest, two zeros sum to -0 only when both are negative.
  if (a.significand == 0) return b.significand == 0 ? zero(a.negative & b.negative) : b;
  return a;
}

Ext SoftArithmetic::mul_special(std::uint64_t as, std::int32_t ae, std::uint32_t an,
                                std::uint64_t bs, std::int32_t be, std::uint32_t bn) {
  const Ext a{as, ae, an};
  const Ext b{bs, be, bn};
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const std::uint32_t negative = a.negative ^ b.negative;
  if (a.exponent == kSpecialExponent || b.exponent == kSpecialExponent) {
    return a.significand == 0 || b.significand == 0 ? default_nan() : infinity(negative);
  }
  return zero(negative);
}

Ext SoftArithmetic::div_special(std::uint64_t as, std::int32_t ae, std::uint32_t an,
                                std::uint64_t bs, std::int32_t be, std::uint32_t bn) {
  const Ext a{as, ae, an};
  const Ext b{bs, be, bn};
  if (is_nan(a) || is_nan(b)) return propagate_nan(a, b);
  const std::uint32_t negative = a.negative ^ b.negative;
  if (a.exponent == kSpecialExponent) {
    return b.exponent == kSpecialExponent ? default_nan() : infinity(negative);
  }
  return zero(negative);  // a zero, or b infinite
}

std::uint64_t SoftArithmetic::double_beyond_range(std::uint64_t significand,
                                                  std::int32_t exponent) {
  constexpr std::uint64_t kField = std::uint64_t{0x7FF} << 52;
  if (exponent != kSpecialExponent) return kField;  // overflow: the infinity
  return kField | ((significand >> 11) & 0xFFFFFFFFFFFFF);
}

}  // namespace kelvor
