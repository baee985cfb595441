// Every magnitude of a binade, 0.5 to 1 (2^23 singles), at angles of every
// quadrant and at the multiples of 90 degrees, for four reference impedances:
// wherever the doubles take a record they give what the extended arithmetic
// gives, without a fault, and they leave few to it.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "app/doubles_against_kind.h"
#include "app/reflection.h"
#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "every_piece.h"

namespace kelvor {
namespace {

#if KELVOR_HAVE_X87
using Extended = X87Arithmetic;
#else
using Extended = SoftArithmetic;
#endif

TEST(ReflectionExhaustive, EveryMagnitudeFromOneHalfToOne) {
  constexpr float kAngles[] = {-179.9f, -135.0f, -90.0f, -45.5f,  -0.5f,  0.0f,   0.001f, 13.7f,
                               45.0f,   89.99f,  90.0f,  120.25f, 180.0f, 270.0f, 359.9f, 1000.0f};
  constexpr float kReferences[] = {50.0f, 75.0f, 1.0f, 0.3f};
  constexpr std::uint32_t kFirst = 0x3F000000, kPieceBits = 16;  // the pattern of 0.5
  constexpr std::uint32_t kPiecesPerPair = (1u << 23) >> kPieceBits;
  constexpr std::uint64_t kPairs = std::size(kAngles) * std::size(kReferences);
  std::atomic<std::uint64_t> left{0}, failures{0};
  test::on_every_piece(kPairs * kPiecesPerPair, [&](std::uint64_t piece) {
    const std::uint64_t pair = piece / kPiecesPerPair;
    const float degrees = kAngles[pair % std::size(kAngles)];
    const float z0 = kReferences[pair / std::size(kAngles)];
    const auto first =
        static_cast<std::uint32_t>(kFirst + ((piece % kPiecesPerPair) << kPieceBits));
    for (std::uint32_t b = first; b < first + (1u << kPieceBits); ++b) {
      const float m = std::bit_cast<float>(b);
      float angle = degrees;
      Impedance z{};
      if (!convert_reflection_in_doubles(z0, m, angle, z)) {
        ++left;
        continue;
      }
      if (!test::kind_agrees<Extended>(z0, m, degrees, angle, z) && ++failures <= 10) {
        std::printf("z0 %g, m %a, degrees %g: the doubles differ\n", z0, m, degrees);
      }
    }
  });
  std::printf("records left to the extended arithmetic: %llu of %llu\n",
              static_cast<unsigned long long>(left.load()),
              static_cast<unsigned long long>(kPairs << 23));
  EXPECT_EQ(failures.load(), 0u);
  EXPECT_LE(left.load(), (kPairs << 23) / 1000);
}

}  // namespace
}  // namespace kelvor
