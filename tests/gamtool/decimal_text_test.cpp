// Decimal texts: the syntax of a Touchstone number, and the exact move by a
// power of ten that frequency units need, read back by strtof and strtod.
#include "gamtool/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace gamtool::test {
namespace {

TEST(DecimalText, Syntax) {
  for (const char* yes : {"0", "-1", "+1.5", ".5", "5.", "1e6", "1E-06", "-0.0e+0", "007"})
    EXPECT_TRUE(is_decimal_number(yes)) << yes;
  for (const char* no : {"", "-", ".", "e5", "1e", "1e+", "0x1p3", "inf", "nan", "1.2.3", "1 ",
                         "1,5", "--1", "1e5.5",
                         "\xEF\xBB\xBF"
                         "1"})
    EXPECT_FALSE(is_decimal_number(no)) << no;
}

TEST(DecimalText, ShiftedExactlyInTheShorterForm) {
  struct Case {
    const char* text;
    int places;
    const char* shifted;
  };
  const Case cases[] = {
      {"14.2", -3, "0.0142"},  {"14.2", 6, "14200000"}, {"1.5e10", 6, "1.5e+16"},
      {"0.1", 3, "100"},       {"-2500", -3, "-2.5"},   {"000.000", 3, "0"},
      {"-0", 0, "0"},          {"1e-45", 0, "1e-45"},   {"123456792", -3, "123456.792"},
      {"5.", 0, "5"},          {".5", 0, "0.5"},        {"1e999999999999", -6, "1e+999999994"},
      {"0.00001", 0, "1e-05"}, {"0.0001", 0, "1e-04"},  {"1000000", 0, "1e+06"},
      {"100000", 0, "1e+05"},  {"10000", 0, "10000"},   {"+7.50e-1", 1, "7.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_shifted(c.text, c.places), c.shifted) << c.text;
  // The correctly rounded single and double of the shifted text are those of
  // the exact product, which a product of doubles misses.
  EXPECT_EQ(std::strtof(decimal_shifted("0.0142", 3).c_str(), nullptr), 14.2f);
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i) {
    char mantissa[64];
    std::snprintf(mantissa, sizeof mantissa, "%.*f", static_cast<int>(random() % 12),
                  std::uniform_real_distribution<double>(-1e6, 1e6)(random));
    const int exponent = static_cast<int>(random() % 61) - 30;
    const int places = static_cast<int>(random() % 19) - 9;
    const std::string text = std::string(mantissa) + "e" + std::to_string(exponent);
    const std::string product = std::string(mantissa) + "e" + std::to_string(exponent + places);
    const std::string shifted = decimal_shifted(text, places);
    ASSERT_EQ(std::strtod(shifted.c_str(), nullptr), std::strtod(product.c_str(), nullptr))
        << text << " " << shifted;
    ASSERT_EQ(std::strtof(shifted.c_str(), nullptr), std::strtof(product.c_str(), nullptr))
        << text << " " << shifted;
  }
}

}  // namespace
}  // namespace gamtool::test
