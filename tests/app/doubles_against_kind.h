// The comparison of the reflection tests: a record the doubles took against
// the same record in an extended kind.
#pragma once

#include <bit>
#include <cstdint>

#include "app/reflection.h"
#include "errors/run_error.h"

namespace kelvor::test {

// Whether kind A gives the doubles' angle and impedance for the record, without a fault.
template <class A>
bool kind_agrees(float z0, float m, float degrees, float angle, const Impedance& z) {
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  float kind_angle = degrees;
  try {
    const Impedance kind = convert_reflection_with<A>(z0, m, kind_angle);
    return bits(kind_angle) == bits(angle) && bits(kind.r) == bits(z.r) &&
           bits(kind.x) == bits(z.x);
  } catch (const FatalError&) {
    return false;
  }
}

}  // namespace kelvor::test
