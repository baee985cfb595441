/*
 * Checks the narrowing of doubles to singles, where a flag tells whether the rounding can be
 * relied on. Values a few double units either side of a rounding tie, and at the ends of the
 * single range, go through settled_single; the later tests cover exact inputs and the predicates
 * for exact products and sums. The flag is passed by reference and only ever cleared, so a test
 * sets it to true before the calls it judges.
 */
#include "arith/single_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace kelvor {
namespace {

double with_low_bits(double v, std::int64_t units) {
  // A negative count wraps in the unsigned addition and so subtracts. For positive v, units of -1
  // give the next double towards zero.
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(units));
}

// The halfway point between the single 1.5 and the next one up, a double.
const double kHalfway = (1.5 + static_cast<double>(std::nextafter(1.5f, 2.0f))) / 2;
// Signed, so that -kSlack - 1 in the table is a step downwards.
constexpr auto kSlack = static_cast<std::int64_t>(kRoundingSlack);

struct Case {
  const char* what;
  double v;
  bool settled;
  float single;  // when settled
};

TEST(SettledSingle, TakesARoundingOnlyWhereNoNearValueRoundsOtherwise) {
  const Case cases[] = {
      {"a single", 1.5, true, 1.5f},
      {"a third", 1.0 / 3, true, 1.0f / 3},
      {"halfway", kHalfway, false, 0},
      {"halfway less the slack", with_low_bits(kHalfway, -kSlack), false, 0},
      {"halfway plus the slack", with_low_bits(kHalfway, kSlack), false, 0},
      {"below the slack", with_low_bits(kHalfway, -kSlack - 1), true, 1.5f},
      {"above the slack", with_low_bits(kHalfway, kSlack + 1), true, std::nextafter(1.5f, 2.0f)},
      {"negative halfway", -kHalfway, false, 0},
      {"negative above the slack", -with_low_bits(kHalfway, kSlack + 1), true,
       -std::nextafter(1.5f, 2.0f)},
      {"zero", 0.0, true, 0.0f},
      {"negative zero", -0.0, true, -0.0f},
      {"the smallest normal single", 0x1p-126, true, 0x1p-126f},
      {"just below it", std::nextafter(0x1p-126, 0.0), false, 0},
      {"a subnormal single", 0x1p-140, false, 0},
      {"the largest binade", FLT_MAX, false, 0},
      {"just below it", std::nextafter(0x1p127, 0.0), true, 0x1p127f},
      {"beyond the largest", 0x1p128, false, 0},
      {"an infinity", INFINITY, false, 0},
      {"a NaN", NAN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool settled = true;
    const float single = settled_single(c.v, settled);
    EXPECT_EQ(settled, c.settled);
    if (c.settled) {
      // Bit patterns tell -0.0f from 0.0f, which compare equal as floats.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(single), std::bit_cast<std::uint32_t>(c.single));
    }
  }
}

TEST(SettledSingle, AnExactValueMayBeATie) {
  bool settled = true;
  // The tie goes to 1.5f because its last significand bit is 0, while the next single up ends in
  // 1.
  EXPECT_EQ(settled_single(kHalfway, settled, true), 1.5f);  // to even
  EXPECT_TRUE(settled);
  settled_single(0x1p-140, settled, true);  // still a normal single only
  EXPECT_FALSE(settled);
}

TEST(SettledSingle, AnExactSingleIsInDoubtOnlyWhereItOverflows) {
  bool settled = true;
  // 2^-140 and FLT_MAX are both singles already, though the table above expects settled_single to
  // doubt them.
  EXPECT_EQ(exact_single(0x1p-140, settled), 0x1p-140f);
  EXPECT_EQ(exact_single(FLT_MAX, settled), FLT_MAX);
  EXPECT_TRUE(settled);
  exact_single(0x1.ffffffp127, settled);  // halfway above the largest single
  EXPECT_FALSE(settled);
}

TEST(SettledSingle, ExactProductsAndSums) {
  EXPECT_TRUE(exact_product(1.5, 3.0f));
  EXPECT_TRUE(exact_product(1 + 0x1p-28, 1 + 0x1p-23f));   // significant bits 29 and 24
  // The widths decide here: 30 + 24 = 54 exceeds a double's 53 bits, although this product, 1 +
  // 2^-23 + 2^-29 + 2^-52, would fit.
  EXPECT_FALSE(exact_product(1 + 0x1p-29, 1 + 0x1p-23f));  // significant bits 30 and 24
  EXPECT_TRUE(exact_product(1 + 0x1p-51, 2.0f));           // significant bits 52 and 1
  EXPECT_FALSE(exact_product(1 + 0x1p-52, 3.0f));
  EXPECT_TRUE(exact_sum(1.0, 0x1p-52));
  // 2^-53 is half the last unit of 1.0, so the sum would round back to 1.0.
  EXPECT_FALSE(exact_sum(1.0, 0x1p-53));
  EXPECT_TRUE(exact_sum(0x1p-60, -0x1p-60));
}

TEST(SettledSingle, NeverSetsADoubtBack) {
  bool settled = false;
  // 1.5 alone would settle, so only the earlier doubt can keep the flag false.
  settled_single(1.5, settled);
  EXPECT_FALSE(settled);
}

}  // namespace
}  // namespace kelvor
