#include "app/reflection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <random>

#include "app/doubles_against_kind.h"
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

// The doubles give the worked results where they take a row, and step aside,
// the angle untouched, from every row that faults.
TEST(ConvertReflection, TheDoublesGiveTheWorkedTableOrStepAside) {
  int taken = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message()
                 << "z0 " << row.z0 << " m " << row.m << " degrees " << row.degrees);
    float angle = row.degrees;
    Impedance z{};
    const bool done = convert_reflection_in_doubles(row.z0, row.m, angle, z);
    if (row.error != 0 || !done) {
      EXPECT_FALSE(done && row.error != 0);
      EXPECT_EQ(bits(angle), bits(row.degrees));
      continue;
    }
    ++taken;
    EXPECT_EQ(hex(bits(angle)), hex(row.angle));
    EXPECT_EQ(hex(bits(z.r)), hex(row.r));
    EXPECT_EQ(hex(bits(z.x)), hex(row.x));
  }
  // Every row without a fault but the tiny angle, whose squared denominator lies below the
  // normal singles.
  EXPECT_EQ(taken, 6);
}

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

// Wherever the doubles take a record, both kinds give the same angle and
// impedance without a fault.  Returns how many the doubles left to the kinds.
template <class Draw>
int compare_with_the_kinds(int count, Draw draw) {
  std::mt19937_64 random(20261224);
  int left = 0, failures = 0;
  for (int i = 0; i < count; ++i) {
    const auto [z0, m, degrees] = draw(random);
    float angle = degrees;
    Impedance z{};
    if (!convert_reflection_in_doubles(z0, m, angle, z)) {
      ++left;
      continue;
    }
    bool agree = test::kind_agrees<SoftArithmetic>(z0, m, degrees, angle, z);
#if KELVOR_HAVE_X87
    agree = agree && test::kind_agrees<X87Arithmetic>(z0, m, degrees, angle, z);
#endif
    if (!agree && ++failures <= 5) {
      ADD_FAILURE() << std::hexfloat << "z0 " << z0 << " m " << m << " degrees " << degrees
                    << ": the doubles give " << z.r << ", " << z.x << ", a kind otherwise";
    }
  }
  EXPECT_EQ(failures, 0);
  return left;
}

float uniform(std::mt19937_64& random, float low, float high) {
  return std::uniform_real_distribution<float>(low, high)(random);
}

// Any finite single of the binades from 2^low to 2^high, of either sign.
float any_single(std::mt19937_64& random, int low, int high) {
  const auto exponent =
      static_cast<std::uint32_t>(std::uniform_int_distribution<int>(low + 127, high + 127)(random));
  const auto fraction = static_cast<std::uint32_t>(random()) & 0x7FFFFF;
  return single(static_cast<std::uint32_t>(random() & 1) << 31 | exponent << 23 | fraction);
}

TEST(ConvertReflection, TheDoublesGiveWhatBothKindsGiveOnTypicalRecords) {
  constexpr int kCount = 300000;
  const int left = compare_with_the_kinds(kCount, [](std::mt19937_64& random) {
    const float z0s[] = {50, 75, 1, 600};
    return std::tuple{z0s[random() % 4], uniform(random, 0, 1), uniform(random, -360, 360)};
  });
  // Each stored single is in doubt some 2^-18 of the time.
  EXPECT_LE(left, kCount / 1000);
}

TEST(ConvertReflection, TheDoublesGiveWhatBothKindsGiveOnSinglesOfEveryRange) {
  compare_with_the_kinds(300000, [](std::mt19937_64& random) {
    return std::tuple{any_single(random, -60, 60), any_single(random, -100, 100),
                      any_single(random, -140, 40)};
  });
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
