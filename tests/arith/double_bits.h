// Doubles compared by their bit patterns, for the sine and cosine tests.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kelvor::test {

inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// a and b of the same sign, at most one ulp apart.
inline bool within_one_ulp(double a, double b) {
  const auto d = static_cast<std::int64_t>(bits(a) - bits(b));
  return (bits(a) >> 63) == (bits(b) >> 63) && d >= -1 && d <= 1;
}

// a within error (relative) of exact, with its sign.
inline bool within_relative(double a, double exact, double error) {
  return (bits(a) >> 63) == (bits(exact) >> 63) && std::fabs(a - exact) <= error * std::fabs(exact);
}

}  // namespace kelvor::test
