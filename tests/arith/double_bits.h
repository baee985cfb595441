// Doubles compared by their bit patterns, for the sine and cosine tests.
#pragma once

#include <bit>
#include <cstdint>

namespace kelvor::test {

inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// a and b of the same sign, at most one ulp apart.
inline bool within_one_ulp(double a, double b) {
  const auto d = static_cast<std::int64_t>(bits(a) - bits(b));
  return (bits(a) >> 63) == (bits(b) >> 63) && d >= -1 && d <= 1;
}

}  // namespace kelvor::test
