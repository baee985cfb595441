// The program's own sine and cosine: values known to the nearest double, the
// system's mathematics library (within one ulp of them), and the fast method
// against the exact one.  The sweep of every single is in
// sine_cosine_exhaustive.cpp.
#include "arith/sine_cosine.h"
#include "arith/double_bits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace kelvor {
namespace {

using test::bits;
using test::within_one_ulp;
using test::within_relative;

// The largest single below 2^31, the last angle the computation lets through.
constexpr std::uint32_t kLastBits = 0x4EFFFFFF;

// Singles to try: the edges of the methods, and every 997th single up to the
// last (so every binade and many quadrants), of both signs.
std::vector<float> sample_angles() {
  std::vector<float> angles = {0.0f,
                               std::bit_cast<float>(0x00000001u),  // the smallest subnormal
                               std::bit_cast<float>(0x007FFFFFu),
                               std::bit_cast<float>(0x31FFFFFFu),  // just below 2^-27
                               std::bit_cast<float>(0x32000000u),
                               0.78539810f,
                               std::bit_cast<float>(0x3F490FDAu),  // either side of pi/4
                               std::bit_cast<float>(0x3F490FDBu),
                               1.5707964f,  // the single nearest pi/2
                               3.1415927f,
                               6.2831855f,                         // 360 degrees in radians
                               std::bit_cast<float>(0x4E800000u),  // 2^30
                               2147483520.0f,                      // the largest that passes
                               std::bit_cast<float>(kLastBits)};
  for (std::uint32_t b = 0; b <= kLastBits; b += 997) angles.push_back(std::bit_cast<float>(b));
  const std::size_t n = angles.size();
  for (std::size_t i = 0; i < n; ++i) angles.push_back(-angles[i]);
  return angles;
}

// Values to the nearest double, worked out with exact rational arithmetic
// (pi to 1,200 bits, the Taylor series summed in fractions).  The first four
// are angles where the system's library is one ulp off.
struct Known {
  float angle;
  double sine;
  double cosine;
};
constexpr Known kKnown[] = {
    {0x1.aa99b2p-7f, 0x1.aa969c4061099p-7, 0x1.fff4e47ac55efp-1},
    {0x1.e56482p-5f, 0x1.e51bcfc1e994ap-5, 0x1.ff19fbbc06e3fp-1},
    {0x1.350c46p-4f, 0x1.34c13a6f73141p-4, 0x1.fe8b16abce530p-1},
    {0x1.79e6ecp-4f, 0x1.795dbb6c2caa9p-4, 0x1.fdd28b526d8f6p-1},
    {0x1.5ffde8p+16f, 0x1.8ad4a74e7950dp-2, -0x1.d868f415b2063p-1},
    {0x1.23f2p+27f, -0x1.cd7239c8deb04p-3, -0x1.f2d5983fbd2d3p-1},
    {-0x1.d785fcp+12f, 0x1.f9667d2264535p-1, -0x1.47c4986f26aefp-3},
    {0x1.921fb6p+2f, 0x1.777a5cf72ceadp-23, 0x1.fffffffffff76p-1},  // 360 degrees
    {0x1.921fb6p+1f, -0x1.777a5cf72cec6p-24, -0x1.fffffffffffdep-1},
    {0x1.921fb6p+0f, 0x1.ffffffffffff7p-1, -0x1.777a5cf72ceccp-25},
    {0x1.fffffep+30f, 0x1.00ca279bf254fp-1, -0x1.baf2ba3592a46p-1},  // the largest that passes
    {0x1.dcd65p+29f, 0x1.1778cae83c69bp-1, 0x1.acff8c7364234p-1},
    {0x1.fffffp+30f, -0x1.d7b7e2bb4b866p-1, 0x1.8e1ff3ed8299fp-2},
};

TEST(SineCosine, KnownValuesToTheNearestDouble) {
  for (const Known& k : kKnown) {
    for (const SineCosine sc : {sine_cosine(k.angle), sine_cosine_exact(k.angle)}) {
      EXPECT_EQ(bits(sc.sine), bits(k.sine)) << std::hexfloat << k.angle;
      EXPECT_EQ(bits(sc.cosine), bits(k.cosine)) << std::hexfloat << k.angle;
      EXPECT_EQ(bits(sine_cosine(-k.angle).sine), bits(-k.sine));
      EXPECT_EQ(bits(sine_cosine(-k.angle).cosine), bits(k.cosine));
    }
  }
}

// The system's library is within one ulp of the nearest double: so must the
// program be, on the sample and on random singles.
TEST(SineCosine, WithinOneUlpOfTheLibraryOnSinglesOfEveryRange) {
  std::vector<float> angles = sample_angles();
  std::mt19937 rng(20261224);
  std::uniform_int_distribution<std::uint32_t> pick(0, kLastBits);
  for (int i = 0; i < 2000000; ++i)
    angles.push_back(std::bit_cast<float>(pick(rng) | (i & 1u) << 31));
  int failures = 0;
  for (const float x : angles) {
    const SineCosine sc = sine_cosine(x);
    const double sine = std::sin(static_cast<double>(x)), cosine = std::cos(static_cast<double>(x));
    if (!within_one_ulp(sc.sine, sine) || !within_one_ulp(sc.cosine, cosine)) {
      if (++failures <= 5) {
        ADD_FAILURE() << std::hexfloat << "angle " << x << ": sine " << sc.sine << " (library "
                      << sine << "), cosine " << sc.cosine << " (library " << cosine << ")";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// The sample and singles near multiples of pi/2, where the reduction cancels
// the most.
std::vector<float> sample_and_near_half_pi_angles() {
  std::vector<float> angles = sample_angles();
  for (int q = 1; q < 2000000; q = q * 3 + 1) {
    const float near = static_cast<float>(q * 1.5707963267948966);
    for (int d = -2; d <= 2; ++d) {
      angles.push_back(std::bit_cast<float>(std::bit_cast<std::uint32_t>(near) + d));
    }
  }
  return angles;
}

TEST(SineCosine, TheExactMethodGivesWhatTheFastOneDoes) {
  const std::vector<float> angles = sample_and_near_half_pi_angles();
  int failures = 0;
  for (std::size_t i = 0; i < angles.size(); i += 7) {
    const float x = angles[i];
    const SineCosine fast = sine_cosine(x), exact = sine_cosine_exact(x);
    if (bits(fast.sine) != bits(exact.sine) || bits(fast.cosine) != bits(exact.cosine)) {
      if (++failures <= 5) {
        ADD_FAILURE() << std::hexfloat << "angle " << x << ": fast " << fast.sine << ", "
                      << fast.cosine << "; exact " << exact.sine << ", " << exact.cosine;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(SineCosine, TheNearValuesAreWithinTheirError) {
  int failures = 0;
  for (const float x : sample_and_near_half_pi_angles()) {
    const SineCosine near = sine_cosine_near(x), nearest = sine_cosine(x);
    if (!within_relative(near.sine, nearest.sine, kNearSineCosineError) ||
        !within_relative(near.cosine, nearest.cosine, kNearSineCosineError)) {
      if (++failures <= 5) {
        ADD_FAILURE() << std::hexfloat << "angle " << x << ": near " << near.sine << ", "
                      << near.cosine << "; nearest " << nearest.sine << ", " << nearest.cosine;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(SineCosine, ZerosAndTinyAnglesKeepTheirSign) {
  for (const float x : {0.0f, -0.0f, 1e-30f, -1e-30f, std::bit_cast<float>(0x80000001u)}) {
    for (const SineCosine sc : {sine_cosine(x), sine_cosine_exact(x), sine_cosine_near(x)}) {
      EXPECT_EQ(bits(sc.sine), bits(static_cast<double>(x)));
      EXPECT_EQ(sc.cosine, 1.0);
    }
  }
}

}  // namespace
}  // namespace kelvor
