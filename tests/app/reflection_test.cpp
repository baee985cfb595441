#include "app/reflection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"

namespace kelvor {
namespace {

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
float single(std::uint32_t b) { return std::bit_cast<float>(b); }

std::string hex(std::uint32_t b) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", b);
  return s;
}

struct Row {
  float z0, m, degrees;
  std::uint32_t angle, r, x;
  int error;  // 0: no fault
};

// The worked results: every stored single to the bit.
const Row kRows[] = {
    {50, 0.5f, 0, 0x00000000, 0x43160000, 0x00000000, 0},
    {50, 0.5f, 90, 0x3FC90FE0, 0x41EFFFF8, 0x421FFFFA, 0},
    {50, 0.5f, 180, 0x40490FE0, 0x41855555, 0xB7EE84DE, 0},
    {50, 0, 200, 0x405F66F9, 0x42480000, 0x80000000, 0},
    {50, 1, 360, 0x40C90FE0, 0xC2480001, 0x4C15116A, 0},
    {75, 0.2f, -45, 0xBF490FE0, 0x42BE2F5E, 0xC1E022A2, 0},
    {50, 1, 1.6E-21f, 0x1A0709D3, 0xC1DE9983, 0x67D2FF5A, 0},
    // Faults: zero over zero is an invalid operation, "Overflow".
    {50, 1, 0, 0x00000000, 0, 0, kOverflow},
    {50, 1, 1E-21f, 0x19A8CC47, 0, 0, kDivisionByZero},
    {3E+38f, 0.5f, 0, 0x00000000, 0, 0, kOverflow},
    // The cosine and sine refuse 2^31 radians and beyond, in either direction.
    {50, 0.5f, 123041701888.0f, 0, 0, 0, kIllegalFunctionCall},
    {50, 0.5f, -123041701888.0f, 0, 0, 0, kIllegalFunctionCall},
};

template <class A>
void check_rows() {
  for (const Row& row : kRows) {
    float angle = row.degrees;
    SCOPED_TRACE(testing::Message()
                 << "z0 " << row.z0 << " m " << row.m << " degrees " << row.degrees);
    if (row.error != 0) {
      try {
        convert_reflection_with<A>(row.z0, row.m, angle);
        ADD_FAILURE() << "no fault";
      } catch (const FatalError& e) {
        EXPECT_EQ(e.number, row.error);
      }
      continue;
    }
    Impedance z = convert_reflection_with<A>(row.z0, row.m, angle);
    EXPECT_EQ(hex(bits(angle)), hex(row.angle));
    EXPECT_EQ(hex(bits(z.r)), hex(row.r));
    EXPECT_EQ(hex(bits(z.x)), hex(row.x));
  }
}

#if KELVOR_HAVE_X87
TEST(ConvertReflection, WorkedTableOnTheCoprocessor) { check_rows<X87Arithmetic>(); }
#endif
TEST(ConvertReflection, WorkedTableInSoftware) { check_rows<SoftArithmetic>(); }

// Both kinds where the machine has the coprocessor, the software kind alone
// where it has not.
template <class Body>
void in_each_kind(Body body) {
  const ArithmeticKind saved = arithmetic_kind();
  for (ArithmeticKind kind : {ArithmeticKind::kCoprocessor, ArithmeticKind::kSoftware}) {
    set_arithmetic_kind(kind);
    body();
  }
  set_arithmetic_kind(saved);
}

TEST(ConvertReflection, TheLargestAngleThatPasses) {
  in_each_kind([] {
    float angle = 123041693696.0f;
    convert_reflection(50, 0.5f, angle);
    EXPECT_EQ(angle, 2147483520.0f);
  });
}

TEST(ConvertReflection, StoresNearTheSingleLimits) {
  in_each_kind([] {
    // 2^128 - 2^103 overflows a store; the value just below it stores the largest single.
    const float largest = single(0x7F7FFFFF);
    float angle = 0;
    // (gamma_re + 1) * z0 with gamma_re = 0 stores z0 itself: no fault at the largest single.
    Impedance z = convert_reflection(largest, 0, angle);
    EXPECT_EQ(hex(bits(z.r)), "7F7FFFFF");
    // Subnormal and zero results store without a fault.
    angle = 0;
    z = convert_reflection(1E-40f, 0, angle);
    EXPECT_EQ(hex(bits(z.r)), hex(bits(1E-40f)));
  });
}

}  // namespace
}  // namespace kelvor
