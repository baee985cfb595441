// Rounding a double to a single where the double stands for a value known
// only to within a few units in its last place: the rounding is taken only
// where every value that near rounds to the same single.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "arith/double_pair.h"

namespace kelvor {

// How far from v, in units of the last place of a double of v's binade, the
// value it stands for may lie: 2^10 units, 2^-43 of v.
inline constexpr std::uint64_t kRoundingSlack = 1u << 10;

// The single nearest to v, and `settled` left as it was, where all values
// within kRoundingSlack units of v round to it: v lies among the normal
// singles below 2^127 (2^-126 <= |v| < 2^127) and no halfway point between
// two singles comes that near it, which in a double's pattern is the low 29
// bits of the significand standing that far from 2^28.  Where `exact` says v
// is the exact value, a halfway point is a tie that the extended arithmetic
// sees too, and that test is left out.  A zero is taken as it is, for a zero
// that is exact.  `settled` is made false for the rest: the singles below
// 2^-126, the largest binade, infinities, NaNs, and values near a halfway
// point.  Without a branch, so that a chain of them tests once at its end.
inline float settled_single(double v, bool& settled, bool exact = false) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
  const auto exponent = static_cast<unsigned>(magnitude >> 52);
  const std::uint64_t low = bits & ((std::uint64_t{1} << 29) - 1);
  const bool in_range = exponent - (1023u - 126u) <= 252u;
  const bool clear = low - ((std::uint64_t{1} << 28) - kRoundingSlack) > 2 * kRoundingSlack;
  settled &= (in_range & (clear | exact)) | (magnitude == 0);
  return static_cast<float>(v);
}

// The single nearest to v where v is the exact value, or a rounding of it
// that rounds to the same single: in doubt only where it overflows.
inline float exact_single(double v, bool& settled) {
  const float out = static_cast<float>(v);
  settled &= std::fabs(out) <= FLT_MAX;
  return out;
}

// Whether the product of the double a and the single b is exact in a double:
// their significant bits, from the leading one to the last one, are 53 at
// most together.  (For a subnormal single the count is taken from the
// leading place of a normal one, which overstates it.)
inline bool exact_product(double a, float b) {
  const auto a_bits = std::bit_cast<std::uint64_t>(a) | std::uint64_t{1} << 52;
  const auto b_bits = std::bit_cast<std::uint32_t>(b) | std::uint32_t{1} << 23;
  return std::countr_zero(a_bits) + std::countr_zero(b_bits) >= 24;
}

// Whether a + b is exact in a double: the rounding error of the sum is zero.
inline bool exact_sum(double a, double b) { return two_sum(a, b).lo == 0; }

}  // namespace kelvor
