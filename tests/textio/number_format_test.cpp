/*
 * Checks format_single against fixed texts and against a slower exact decimal model. The fixed
 * tables cover rounding, carries, the choice between plain and exponent form, and the ends of the
 * range; the first table is also run through the model, which the sweeps and the random test then
 * use as judge. Values are often given as bit patterns, since neighbouring singles can share the
 * same seven digits.
 */
#include "textio/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>

#include "textio/decimal_reference.h"

namespace kelvor {
namespace {

// Failure messages use this instead of a decimal, which could look alike for two different
// singles.
std::string bits_of(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", std::bit_cast<std::uint32_t>(value));
  return text;
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Built on first use and then shared by the tests that need it.
const reference::DecimalReference& exact_model() {
  static const reference::DecimalReference model;
  return model;
}

struct Case {
  float value;
  const char* text;
};

// Compares the whole text, including the leading blank that stands in place of a minus sign.
void expect_texts(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(format_single(c.value).view(), c.text) << "value " << bits_of(c.value);
  }
}

TEST(FormatSingle, TableOfExamples) {
  const std::initializer_list<Case> cases = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {0.5f, " .5"},
      {0.1f, " .1"},
      {0.3f, " .3"},
      {2.5f, " 2.5"},
      {14.2f, " 14.2"},
      {50.0f, " 50"},
      {-3.5f, "-3.5"},
      {100.0f, " 100"},
      {123456.7f, " 123456.7"},
      {1000000.0f, " 1000000"},
      {1234567.0f, " 1234567"},
      {1234567.5f, " 1234568"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {16777215.0f, " 1.677722E+07"},
      {1.9999999f, " 2"},
      {999999.94f, " 999999.9"},
      {0.01f, " .01"},
      {0.001f, " .001"},
      {0.1234567f, " .1234567"},
      {0.01234567f, " 1.234567E-02"},
      {0.0001234f, " .0001234"},
      {0.00001234f, " 1.234E-05"},
      {0.0000001f, " .0000001"},
      {-0.000001f, "-.000001"},
      {1E-10f, " 1E-10"},
      {3.4E38f, " 3.4E+38"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  expect_texts(cases);
  // The same rows hold the exact model to account before it judges anything else.
  for (const Case& c : cases)
    EXPECT_EQ(exact_model().text(c.value), c.text) << "model, value " << bits_of(c.value);
}

TEST(FormatSingle, ZeroOfEitherSignHasNoMinus) {
  expect_texts({{0.0f, " 0"}, {-0.0f, " 0"}});
  EXPECT_EQ(format_single(-0.0f).size, 2);
}

TEST(FormatSingle, HalfwayGoesUpInMagnitude) {
  // The negative rows show that a tie goes away from zero, not simply upward: -1234567.5 becomes
  // -1234568. In 12345670 the eighth digit is 0, so the seven digits stay.
  expect_texts({
      {1234567.5f, " 1234568"},
      {-1234567.5f, "-1234568"},
      {16777215.0f, " 1.677722E+07"},
      {-16777215.0f, "-1.677722E+07"},
      {12345675.0f, " 1.234568E+07"},
      {12345670.0f, " 1.234567E+07"},
  });
}

// Eighth digit 4, ninth 5 or more: rounding twice, to eight digits and then to seven, would go up.
TEST(FormatSingle, EighthDigitAloneDecides) {
  // Traced for the first row: 0.12345674633 rounded to eight digits is .12345675, and rounding
  // that to seven would give .1234568. Looking at the eighth digit, 4, in the exact value keeps
  // .1234567.
  expect_texts({
      {from_bits(0x3dfcd6e4), " .1234567"},  // 0.12345674633...
      {from_bits(0x42f6e9db), " 123.4567"},  // 123.45674896...
      {from_bits(0x3f809ec7), " 1.004845"},  // 1.00484549999...
      {from_bits(0x3f7fffff), " .9999999"},  // 0.99999994039...
  });
}

TEST(FormatSingle, CarryThroughNinesMovesThePoint) {
  // In 0.0099999997 the seven digits 9999999 are followed by a 9, so they carry to 1 followed by
  // zeros and the exponent rises by one: .01. In 999999.9375 the eighth digit is 3, so nothing
  // carries.
  expect_texts({
      {1.9999999f, " 2"},                 // 1.99999988...
      {0.01f, " .01"},                    // 0.0099999997...
      {14.2f, " 14.2"},                   // 14.1999998...
      {from_bits(0x322bcc77), " 1E-08"},  // 9.9999999392E-09
      {from_bits(0x51ba43b7), " 1E+11"},  // 99999997952 exactly
      {from_bits(0x7e967699), " 1E+38"},  // 9.9999996803E+37
      {from_bits(0x02081cea), " 1E-37"},  // 9.9999999110E-38
      {999999.94f, " 999999.9"},          // 999999.9375: no carry
  });
}

TEST(FormatSingle, BoundaryBetweenTheForms) {
  // These rows put the upper switch at 10000000, the first eight-digit whole number. Below 1 the
  // plain form goes up to seven decimals: .0000012 needs seven and stays plain, .00000123 needs
  // eight and takes an exponent.
  expect_texts({
      {9999999.0f, " 9999999"},
      {1234560.0f, " 1234560"},
      {10000000.0f, " 1E+07"},
      {99999992.0f, " 9.999999E+07"},
      {0.0000001f, " .0000001"},
      {from_bits(0x33d6bf94), " 9.999999E-08"},  // the single below 0.0000001
      {0.0000012f, " .0000012"},
      {0.00000123f, " 1.23E-06"},
      {0.01234567f, " 1.234567E-02"},
      {0.09999999f, " 9.999999E-02"},
      {-0.09999999f, "-9.999999E-02"},
      {0.1234567f, " .1234567"},
      {-0.1234567f, "-.1234567"},
  });
}

TEST(FormatSingle, SmallestAndLargestMagnitudes) {
  // The subnormal and normal neighbours differ by about 1.4E-45, too little to show in seven
  // digits, hence the equal texts. The third row has to come from the exact value: four times the
  // rounded 1.401298 would end in 192, not 194.
  expect_texts({
      {from_bits(0x00000001), " 1.401298E-45"},
      {from_bits(0x80000001), "-1.401298E-45"},
      {from_bits(0x00000004), " 5.605194E-45"},
      {from_bits(0x007fffff), " 1.175494E-38"},  // largest subnormal
      {from_bits(0x00800000), " 1.175494E-38"},  // smallest normal
      {from_bits(0x7f7fffff), " 3.402823E+38"},
      {from_bits(0xff7fffff), "-3.402823E+38"},
  });
}

// 2^b and the largest single below 2^(b+1) are the two ends of each binary exponent, the smallest
// and largest first digits for the decimal scale that the exponent selects.
TEST(FormatSingle, BothEndsOfEveryBinaryExponent) {
  const auto& model = exact_model();
  // From the smallest subnormal, 2^-149, to the exponent of the largest finite single. At -149
  // both ends are the same value.
  for (int b = -149; b <= 127; ++b) {
    const float low = std::ldexp(1.0f, b);
    // For 127 the next power, 2^128, is not a finite single, so the largest finite value is named
    // directly.
    const float high =
        b < 127 ? std::nextafter(std::ldexp(1.0f, b + 1), 0.0f) : std::numeric_limits<float>::max();
    for (float v : {low, high, -low, -high}) {
      EXPECT_EQ(format_single(v).view(), model.text(v)) << "value " << bits_of(v);
    }
  }
}

// Around each 10^p - 10^(p-7) / 2, where the seven digits carry to 10^p, the digits switch from one
// decimal scale to the next; the singles on both sides of every such switch.
TEST(FormatSingle, BothSidesOfEveryCarryToAPowerOfTen) {
  const auto& model = exact_model();
  for (int p = -44; p <= 38; ++p) {
    // For p = 7 this is 9999999.5, which a single can't hold; the conversion lands on a neighbour,
    // so the loops below cover several singles on each side instead of trusting this one.
    const float near = static_cast<float>((1e7 - 0.5) * std::pow(10.0, p - 7));
    float v = near;
    for (int i = 0; i < 3 && v > 0; ++i) v = std::nextafter(v, 0.0f);
    // After three steps down, seven values reach from three below near to three above it. The loop
    // conditions stop the walk at zero and at infinity.
    for (int i = 0; i < 7 && std::isfinite(v); ++i, v = std::nextafter(v, INFINITY)) {
      EXPECT_EQ(format_single(v).view(), model.text(v)) << "value " << bits_of(v);
      EXPECT_EQ(format_single(-v).view(), model.text(-v)) << "value " << bits_of(-v);
    }
  }
}

TEST(FormatSingle, NonFiniteValuesGiveAShortText) {
  // The last row is a NaN with its sign bit set; it gets a blank and no minus, unlike negative
  // infinity.
  expect_texts({
      {std::numeric_limits<float>::infinity(), " Inf"},
      {-std::numeric_limits<float>::infinity(), "-Inf"},
      {std::numeric_limits<float>::quiet_NaN(), " NaN"},
      {from_bits(0xffc00001), " NaN"},
  });
}

TEST(FormatSingle, RandomBitPatternsMatchTheExactModel) {
  const auto& model = exact_model();
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  int failures = 0;
  for (int i = 0; i < 4'000'000 && failures < 10; ++i) {
    // Random bits, not random numbers, spread the values evenly over the exponents, so tiny
    // magnitudes turn up as often as huge ones.
    const float v = from_bits(static_cast<std::uint32_t>(random()));
    // Patterns for infinity and NaN are skipped but still count as rounds, so slightly fewer than
    // four million values are compared.
    if (!std::isfinite(v)) continue;
    const NumberText text = format_single(v);
    if (text.view() != model.text(v)) {
      ++failures;
      ADD_FAILURE() << "value " << bits_of(v) << ": got \"" << text.view() << "\", exact \""
                    << model.text(v) << "\"";
    }
  }
}

}  // namespace
}  // namespace kelvor
