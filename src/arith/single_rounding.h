// Rounding a double to a single where the double stands for a value known
// only to within a few units in its last place: the rounding is taken only
// where every value that near rounds to the same single.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace kelvor {

// How far from v, in units of the last place of a double of v's binade, the
// value it stands for may lie: 2^10 units, 2^-43 of v.
inline constexpr std::uint64_t kRoundingSlack = 1u << 10;

// The single nearest to v, and `settled` left true, where all values within
// kRoundingSlack units of v round to it: v lies among the normal singles
// (2^-126 <= |v| < 2^128) and no halfway point between two singles comes
// that near it, which in a double's pattern is the low 29 bits of the
// significand standing that far from 2^28.  A zero is taken as it is, for a
// zero that is exact.  `settled` is made false for the rest: the singles
// below 2^-126, overflows, infinities, NaNs, and values near a halfway point.
// Without a branch, so that a chain of them tests once at its end.
inline float settled_single(double v, bool& settled);

// The single nearest to v where v is the exact value: its one rounding, in
// doubt only where it overflows.
inline float exact_single(double v, bool& settled) {
  const float out = static_cast<float>(v);
  settled &= std::fabs(out) <= FLT_MAX;
  return out;
}

// settled_single, or exact_single where `exact` says v is the exact value.
inline float single_of(double v, bool exact, bool& settled) {
  bool near = true, whole = true;
  const float out = settled_single(v, near);
  exact_single(v, whole);
  settled &= exact ? whole : near;
  return out;
}

// Whether the product of the double a and the single b is exact in a double:
// their significant bits, from the leading one to the last one, are 53 at
// most together.  (For a subnormal single the count is taken from the
// leading place of a normal one, which overstates it.)
inline bool exact_product(double a, float b) {
  const auto a_bits = std::bit_cast<std::uint64_t>(a) | std::uint64_t{1} << 52;
  const auto b_bits = std::bit_cast<std::uint32_t>(b) | std::uint32_t{1} << 23;
  return (53 - std::countr_zero(a_bits)) + (24 - std::countr_zero(b_bits)) <= 53;
}

// Whether a + b is exact in a double: the rounding error of the sum, found
// by Knuth's two-sum, is zero.
inline bool exact_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return (a - (s - bb)) + (b - bb) == 0;
}

inline float settled_single(double v, bool& settled) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const auto exponent = static_cast<unsigned>(magnitude >> 52);
  const std::uint64_t low = bits & ((std::uint64_t{1} << 29) - 1);
  const float out = static_cast<float>(v);
  const bool normal = exponent - (1023u - 126u) <= 253u &&  // 2^-126 <= |v| < 2^128
                      low - ((std::uint64_t{1} << 28) - kRoundingSlack) > 2 * kRoundingSlack &&
                      std::fabs(out) <= FLT_MAX;  // up to the halfway point above the largest
  settled &= normal | (magnitude == 0);
  return out;
}

}  // namespace kelvor
