// The arithmetic kinds a typed test runs in: both where the machine has the
// coprocessor, the software kind alone where it has not.
#pragma once

#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"

namespace kelvor::test {

#if KELVOR_HAVE_X87
using ArithmeticKinds = ::testing::Types<X87Arithmetic, SoftArithmetic>;
#else
using ArithmeticKinds = ::testing::Types<SoftArithmetic>;
#endif

// Test names by kind: Coprocessor or Software.
struct ArithmeticKindName {
  template <class Arith>
  static std::string GetName(int) {
#if KELVOR_HAVE_X87
    if constexpr (std::is_same_v<Arith, X87Arithmetic>) return "Coprocessor";
#endif
    return "Software";
  }
};

}  // namespace kelvor::test
