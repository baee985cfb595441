#include "textio/number_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "arith/arithmetic_kinds.h"
#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "textio/number_scan_impl.h"
#include "textio/powers_of_ten.h"

namespace kelvor {
namespace {

// What one conversion gave: the single's bits, or the number of the error raised.
struct Outcome {
  int error;  // 0 when a value was given
  std::uint32_t bits;
  bool operator==(const Outcome&) const = default;
};

Outcome value_bits(std::uint32_t bits) { return {0, bits}; }
Outcome error(int number) { return {number, 0}; }
Outcome value_of(float f) { return value_bits(std::bit_cast<std::uint32_t>(f)); }

void PrintTo(const Outcome& o, std::ostream* os) {
  char buf[32];
  if (o.error != 0) {
    std::snprintf(buf, sizeof buf, "error %d", o.error);
  } else {
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(o.bits));
  }
  *os << buf;
}

// Shows control bytes of a field text readably in failure messages.
std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "<TAB>"; break;
      case '\n': out += "<LF>"; break;
      case '\r': out += "<CR>"; break;
      default: out += c;
    }
  }
  return out;
}

// head, then count times c, then tail: the long texts of the window tests.
std::string spread(std::string_view head, std::size_t count, char c, std::string_view tail) {
  std::string s(head);
  s.append(count, c);
  s.append(tail);
  return s;
}

template <class Arith>
Outcome scan(std::string_view text, std::size_t* end = nullptr) {
  try {
    const ScanResult r = scan_single_with<Arith>(text);
    if (end != nullptr) *end = r.end;
    return value_of(r.value);
  } catch (const FatalError& e) {
    return error(e.number);
  }
}

struct Case {
  std::string text;
  Outcome expected;
};

template <class Arith>
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(scan<Arith>(c.text), c.expected) << "text \"" << visible(c.text) << "\"";
  }
}

template <class Arith>
class ScanSingle : public ::testing::Test {};

using Kinds = test::ArithmeticKinds;
using KindName = test::ArithmeticKindName;
TYPED_TEST_SUITE(ScanSingle, Kinds, KindName);

TYPED_TEST(ScanSingle, KnownFieldTexts) {
  expect_cases<TypeParam>({
      {"50", value_bits(0x42480000)},
      {"14.2", value_bits(0x41633333)},
      {"-45", value_bits(0xC2340000)},
      {".5", value_bits(0x3F000000)},
      {"5.", value_bits(0x40A00000)},
      {"0.05", value_bits(0x3D4CCCCD)},
      {"123.456", value_bits(0x42F6E979)},
      {"1E3", value_bits(0x447A0000)},
      {"1e-3", value_bits(0x3A83126F)},
      {"1.5D2", value_bits(0x43160000)},
      {"2.5E+01", value_bits(0x41C80000)},
      {"-0", value_bits(0x00000000)},  // the sign of a zero is dropped
      {"-", value_bits(0x00000000)},
      {"", value_bits(0x00000000)},
      {"abc", value_bits(0x00000000)},
      {"12abc", value_bits(0x41400000)},  // the rest is ignored
      {"1.2.3", value_bits(0x3F99999A)},  // a second point ends the number
      {"+7", value_bits(0x40E00000)},
      {"3.14159265358979", value_bits(0x40490FDB)},
      // The nearest single is 41558299, but the double is the midpoint and the tie goes to even.
      {"13.344383716583252", value_bits(0x41558298)},
      {"16777217", value_bits(0x4B800000)},
      {"9999999999999999999999",
       value_bits(0x64078678)},  // digits after the 19th only shift the point
      {"0.1000000000000000000009", value_bits(0x3DCCCCCD)},  // truncated to 19 significant digits
      {"3.4028235E38", value_bits(0x7F7FFFFF)},
      {"3.4028236E38", error(kOverflow)},  // rounds beyond the largest single
      {"1E309", error(kOverflow)},         // beyond the largest double
      {"1E-45", value_bits(0x00000001)},
      {"1E-46", value_bits(0x00000000)},
      {"-1E-50", value_bits(0x80000000)},  // a negative value that rounds to zero keeps its sign
      {"12%", value_bits(0x41400000)},
      {"-32768%", value_bits(0xC7000000)},
      {"32768%", error(kTypeMismatch)},
      {"12.0%", error(kTypeMismatch)},
      {"12&", value_bits(0x41400000)},
      {"1.5&", error(kTypeMismatch)},
      {"1.5!", value_bits(0x3FC00000)},
      {"1.5@", value_bits(0x3FC00000)},
      {"1E3@", error(kTypeMismatch)},
      {"&H10", value_bits(0x41800000)},
      {"&HFFFF", value_bits(0xBF800000)},
      {"&H10000", value_bits(0x47800000)},
      {"&HFFFF&", value_bits(0x477FFF00)},
      {"&O17", value_bits(0x41700000)},
      {"&17", value_bits(0x41700000)},
      {"&H-1", value_bits(0xBF800000)},
      {"&H", value_bits(0x00000000)},
      {"1.5E", value_bits(0x3FC00000)},
      {"E5", value_bits(0x00000000)},
      {"4\t5", value_bits(0x42340000)},
      {"50\n14.2", value_bits(0x459CB19A)},
  });
}

TYPED_TEST(ScanSingle, BlanksInsideADecimalNumberAreIgnored) {
  expect_cases<TypeParam>({
      {" \t\n 7", value_of(7)},
      {"\r7", value_of(7)},  // not skipped before the window, but ignored inside the number
      {"- 7", value_of(-7)},
      {"1 \r\n\t. 5", value_of(1.5f)},
      {"1 E 3", value_of(1000)},
      {"1E - 3", value_of(0.001f)},
      {"1E3 0", value_of(1e30f)},
      {"1 2 %", value_of(12)},  // blanks before the suffix are skipped
      {"32768 \t\r\n%", error(kTypeMismatch)},
      {"+ - 7", value_of(0)},  // one sign only
      {"- -7", value_of(0)},
      // Nothing is ignored in a radix number, and a carriage return is no leading blank.
      {" \t\n&H10", value_of(16)},
      {"&H 10", value_of(0)},
      {"&H1 0", value_of(1)},
      {"&HFFFF %", value_of(-1)},
      {"\r&H10", value_of(0)},
  });
}

TYPED_TEST(ScanSingle, OnlyTheFirst255CharactersCount) {
  expect_cases<TypeParam>({
      {spread("1", 253, ' ', "2"), value_of(12)},
      {spread("1", 254, ' ', "2"), value_of(1)},
      {spread(" \t\n1", 254, ' ', "2"), value_of(1)},  // the window starts at the number
      {spread("32768", 249, ' ', "%"), error(kTypeMismatch)},
      {spread("32768", 250, ' ', "%"), value_of(32768)},
      {spread("", 254, '0', "5"), value_of(5)},
      {spread("", 255, '0', "5"), value_of(0)},
      {spread("&H", 252, '0', "1"), value_of(1)},
      {spread("&H", 253, '0', "1"), value_of(0)},
      {spread("1", 249, '0', "E-250"), value_of(0.1f)},
      {spread("1", 250, '0', "E-250"), error(kOverflow)},  // read as 1E250 * 1E-25
  });
}

TYPED_TEST(ScanSingle, ExponentAndPointPosition) {
  expect_cases<TypeParam>({
      {"1e3", value_of(1000)},
      {"1d3", value_of(1000)},
      {"1D-3", value_of(0.001f)},
      {"1.5E+", value_of(1.5f)},
      {"1.5E-", value_of(1.5f)},
      {"1E0000000000000000000000003", value_of(1000)},  // every exponent digit is read
      {"1E32767", error(kOverflow)},
      {"1E99999999999999999999", error(kOverflow)},  // capped, not wrapped
      {"1E-99999999999999999999", value_of(0)},
      {"-1E-99999", value_bits(0x80000000)},
      {"1E-320", value_of(0)},  // a subnormal double, then zero as a single
      {"-1E-330", value_bits(0x80000000)},
      {"0.000001E6", value_of(1)},
      {"0000000000000000000000001", value_of(1)},
      {spread("0.", 200, '0', "1E210"), value_of(1e9f)},
      {"12345678901234567890123E-20", value_of(123.456789f)},
      {"3.40282356E38", value_bits(0x7F7FFFFF)},  // below 2^128 - 2^103: the largest single
      {"3.40282357E38", error(kOverflow)},
      {"-3.40282357E38", error(kOverflow)},
      {"1.1754942E-38", value_bits(0x007FFFFF)},  // the largest subnormal
      {"1.1754943E-38", value_bits(0x00800000)},
      {"7E-46", value_of(0)},  // below half the smallest subnormal
      {"7.1E-46", value_bits(0x00000001)},
  });
}

// Texts just beside a midpoint of two doubles that lies next to a midpoint of two singles: there
// the last bits of the extended value decide the single.
TYPED_TEST(ScanSingle, ProductOrderAndTruncationDecideNearMidpoints) {
  expect_cases<TypeParam>({
      // Units before eights; the other order gives one less.
      {"3.304292331449687264086079E-3", value_bits(0x3B588CD4)},
      {"4.771625809371471058084602E-2", value_bits(0x3D437220)},
      {"4.280829791513863391306318E27", value_bits(0x6D5D5050)},
      // The 20th digit is dropped; rounding it in gives one more.
      {"2.235731583569030658553545E27", value_bits(0x6CE72B52)},
      {"5.170500464737415660665398E-2", value_bits(0x3D53C8A0)},
  });
}

TYPED_TEST(ScanSingle, NoSignificantDigitIsPositiveZero) {
  expect_cases<TypeParam>({
      {"-0.000", value_of(0)},
      {"-.", value_of(0)},
      {".", value_of(0)},
      {"0E400", value_of(0)},  // never reaches the overflow test
      {"-0E-400", value_of(0)},
      {"-E5", value_of(0)},
      {spread("-", 240, '0', ""), value_of(0)},
  });
}

TYPED_TEST(ScanSingle, TypeSuffixesOfADecimalNumber) {
  expect_cases<TypeParam>({
      {"32767%", value_of(32767)},
      {"-32769%", error(kTypeMismatch)},
      {"-0%", value_of(0)},
      {"%", value_of(0)},
      {"-%", value_of(0)},
      {"000000000000000000000000012%", value_of(12)},
      {"12.%", error(kTypeMismatch)},
      {"1E1%", error(kTypeMismatch)},
      {"E5%", error(kTypeMismatch)},
      {"2147483647&", value_of(2147483647.0f)},
      {"-2147483648&", value_of(-2147483648.0f)},
      {"2147483648&", error(kTypeMismatch)},
      {"-2147483649&", error(kTypeMismatch)},
      {"99999999999999999999&", error(kTypeMismatch)},
      {"1D0&", error(kTypeMismatch)},
      {"1.2345@", value_of(1.2345f)},
      {"1.23456@", error(kTypeMismatch)},
      {"1.50000@", error(kTypeMismatch)},  // every decimal counts, zeros too
      {"0.0001@", value_of(0.0001f)},
      {"922337203685477.5807@", value_of(922337203685477.5807f)},
      {"922337203685477.5808@", error(kTypeMismatch)},
      {"-922337203685477.5808@", value_of(-922337203685477.5808f)},
      {"-922337203685477.5809@", error(kTypeMismatch)},
      {"922337203685478@", error(kTypeMismatch)},
      {"12345678901234567890@", error(kTypeMismatch)},
      {"1E3!", value_of(1000)},
      {"1.5#", value_of(1.5f)},
      // The suffix is tested before the overflow.
      {"1E400%", error(kTypeMismatch)},
      {"1E400@", error(kTypeMismatch)},
      {"1E400!", error(kOverflow)},
      {spread("", 254, '9', "%"), error(kTypeMismatch)},
      {spread("", 254, '9', "!"), error(kOverflow)},
  });
}

TYPED_TEST(ScanSingle, RadixNumbers) {
  struct RadixCase {
    const char* text;
    std::int64_t value;  // as an integer, or kMismatch
  };
  constexpr std::int64_t kMismatch = INT64_MIN;
  const RadixCase cases[] = {
      {"&h10", 16},
      {"&HfF", 255},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFFFFFF", -1},
      {"&H80000000", INT32_MIN},
      {"&H7FFFFFFF", INT32_MAX},
      {"&H+10", 16},
      {"&H-FFFF", -65535},
      {"&H-8000", -32768},
      {"&H-10000", -65536},
      {"&o17", 15},
      {"&-17", -15},
      {"&18", 1},
      {"&O8", 0},
      {"&HG", 0},
      {"&", 0},
      {"&H-", 0},
      {"&O177777", -1},
      {"&O37777777777", -1},
      {"&H123456789", 0x12345678},  // the digit that would carry out of 32 bits ends the number
      {"&O40000000000", 0x20000000},
      {"&HFFFF%", -1},
      {"&H8000%", -32768},
      {"&H-1%", -1},
      {"&H10000%", kMismatch},
      {"&H-8001%", kMismatch},
      {"&HFFFF%&", -1},
      {"&HFFFF!", -1},
      {"&HFFFF#", -1},
      {"&HFFFF@", -1},
      {"&HFFFFFFFF&", -1},
      {"&H8000&", 32768},
      {"&H8000&%", 32768},
  };
  for (const RadixCase& c : cases) {
    const Outcome expected =
        c.value == kMismatch ? error(kTypeMismatch) : value_of(static_cast<float>(c.value));
    EXPECT_EQ(scan<TypeParam>(c.text), expected) << "text \"" << c.text << "\"";
  }
}

TYPED_TEST(ScanSingle, EndOfTheNumber) {
  struct EndCase {
    std::string text;
    std::size_t end;
  };
  const EndCase cases[] = {
      {"", 0},
      {"   ", 3},  // no number: where it would have begun
      {"abc", 0},
      {"  -5", 4},
      {"-", 1},
      {"12abc", 2},
      {"12 abc", 2},  // blanks after the number are not part of it
      {"5!", 2},
      {"5 \t!", 4},
      {"1.2.3", 3},
      {"1.5E", 4},
      {"1.5E+x", 5},
      {"1E3 0x", 5},
      {spread("1", 300, ' ', ""), 1},
      {"&", 1},
      {"&x", 1},
      {"&Hx", 2},
      {"&H-", 3},
      {"&H10", 4},
      {"&H10&", 5},
      {"&H10 %", 4},
      {"&H123456789", 10},
  };
  for (const EndCase& c : cases) {
    std::size_t end = 9999;
    scan<TypeParam>(c.text, &end);
    EXPECT_EQ(end, c.end) << "text \"" << visible(c.text) << "\"";
  }
}

// -------------------------------------------------------------------------------------------------
// An independent model of the decimal path in integers: each extended value is m * 2^e with the top
// bit of m set, each product is rounded to 64 bits from the exact 128-bit product, and the double
// is rounded by hand, subnormals included.  Only the last step, double to single, uses the
// machine's IEEE conversion.

__extension__ typedef unsigned __int128 U128;

struct Dyadic {
  std::uint64_t m;
  int e;
};

Dyadic model_multiply(Dyadic x, ExtendedConstant t) {
  const U128 p = static_cast<U128>(x.m) * t.significand;
  int shift = (p >> 127) != 0 ? 64 : 63;
  std::uint64_t q = static_cast<std::uint64_t>(p >> shift);
  const U128 rest = p & ((static_cast<U128>(1) << shift) - 1);
  const U128 half = static_cast<U128>(1) << (shift - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) {
    if (++q == 0) {
      q = std::uint64_t{1} << 63;
      ++shift;
    }
  }
  return {q, x.e + t.exponent + shift};
}

Outcome model_decimal(std::uint64_t significand, int exponent, bool negative) {
  if (significand == 0) return value_of(0);
  const int lead = __builtin_clzll(significand);
  Dyadic x{significand << lead, -lead};
  const auto& table = exponent < 0 ? kNegativePowersOfTen : kPositivePowersOfTen;
  const int magnitude = std::abs(exponent);
  const int digits[3] = {magnitude % 8, magnitude / 8 % 8, magnitude / 64};
  const int bases[3] = {kUnitsBase, kEightsBase, kSixtyFoursBase};
  for (int k = 0; k < 3; ++k) {
    if (digits[k] != 0) x = model_multiply(x, table[bases[k] + digits[k] - 1]);
  }
  const int top = x.e + 63;  // x lies in [2^top, 2^(top+1))
  if (top > 1023 || (top == 1023 && x.m >= 0xFFFFFFFFFFFFF800u)) return error(kOverflow);
  const int drop = top >= -1022 ? 11 : 11 + (-1022 - top);
  std::uint64_t q = 0;
  if (drop == 64) {
    q = x.m > (std::uint64_t{1} << 63) ? 1 : 0;
  } else if (drop < 64) {
    q = x.m >> drop;
    const std::uint64_t rest = x.m & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  double d = std::ldexp(static_cast<double>(q), x.e + drop);
  if (negative) d = -d;
  if (std::fabs(d) >= 0x1.ffffffp127) return error(kOverflow);
  return value_of(static_cast<float>(d));
}

// A random decimal text and what its syntax means, worked out from its parts rather than by reading
// it.
struct RandomDecimal {
  std::string text;
  std::uint64_t significand;
  int exponent;
  bool negative;
};

class DecimalGenerator {
 public:
  explicit DecimalGenerator(std::uint64_t seed) : rng_(seed) {}

  RandomDecimal next(bool with_blanks) {
    const bool negative = pick(3) == 0;
    const char* signs[] = {"", "+", "-"};
    std::string integer = digits(pick(4) == 0 ? 0 : pick(24));
    const bool point = pick(2) == 0;
    std::string fraction = point ? digits(pick(24)) : "";
    if (pick(6) == 0) integer.insert(0, pick(12), '0');
    if (point && pick(6) == 0) fraction.insert(0, pick(12), '0');

    std::string text = negative ? "-" : signs[pick(2)];
    text += integer;
    if (point) text += '.';
    text += fraction;

    long exponent_value = 0;
    if (pick(5) != 0) {
      text += "EeDd"[pick(4)];
      const bool exponent_negative = pick(2) == 0;
      if (exponent_negative) {
        text += '-';
      } else if (pick(2) == 0) {
        text += '+';
      }
      // Mostly within the tables' reach, sometimes far beyond the cap.
      const long value =
          pick(20) == 0 ? static_cast<long>(pick(200000)) : static_cast<long>(pick(400));
      text.append(pick(8) == 0 ? pick(4) : 0, '0');
      text += std::to_string(value);
      exponent_value = std::min(value, 32767L);
      if (exponent_negative) exponent_value = -exponent_value;
    }
    if (pick(4) == 0) text += "x,1";  // trailing characters change nothing

    RandomDecimal r{with_blanks ? sprinkle_blanks(text) : text, 0, 0, negative};
    const std::string all = integer + fraction;
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return r;
    std::string kept = all.substr(first, 19);
    kept.resize(19, '0');
    r.significand = std::stoull(kept);
    const long e =
        exponent_value + static_cast<long>(integer.size()) - static_cast<long>(first) - 19;
    r.exponent = static_cast<int>(std::clamp(e, -346L, 314L));
    return r;
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  std::string digits(unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
    return s;
  }

  std::string sprinkle_blanks(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (pick(8) == 0) out += " \t\n\r"[pick(4)];
      out += c;
    }
    return out;
  }

  std::mt19937_64 rng_;
};

TYPED_TEST(ScanSingle, RandomDecimalTextsMatchTheIntegerModel) {
  DecimalGenerator gen(0x6b656c766f72);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    const RandomDecimal r = gen.next(i % 4 == 0);
    const Outcome expected = model_decimal(r.significand, r.exponent, r.negative);
    const Outcome got = scan<TypeParam>(r.text);
    if (got != expected) {
      ++failures;
      ADD_FAILURE() << "text \"" << visible(r.text) << "\": got " << ::testing::PrintToString(got)
                    << ", model " << ::testing::PrintToString(expected);
    }
  }
}

// Against the correctly rounded conversions of the C library: with at most 19 significant digits
// nothing is truncated, and the result may differ from the nearest single only by the double
// rounding through the double, that is when the exact value lies within a few ulps of a double from
// a midpoint of two singles.
TYPED_TEST(ScanSingle, RandomTextsAreCorrectlyRoundedButForTiesOfTheDouble) {
  std::mt19937_64 rng(0x31337);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    const int ndigits = 1 + static_cast<int>(rng() % 19);
    std::string text = (rng() % 2 == 0) ? "-" : "";
    text += static_cast<char>('1' + rng() % 9);
    for (int k = 1; k < ndigits; ++k) text += static_cast<char>('0' + rng() % 10);
    // Values from about 1E-46 to 3E38: subnormal, normal and just below the largest single.
    const int exponent = -46 - ndigits + 1 + static_cast<int>(rng() % 85);
    text += 'E';
    text += std::to_string(exponent);

    const Outcome got = scan<TypeParam>(text);
    const float nearest = std::strtof(text.c_str(), nullptr);
    if (std::isinf(nearest)) continue;
    if (got == value_of(nearest)) continue;

    const double exact = std::strtod(text.c_str(), nullptr);
    bool explained = false;
    if (got.error == 0) {
      const float other = std::bit_cast<float>(got.bits);
      const std::uint32_t a = std::bit_cast<std::uint32_t>(std::fabs(other));
      const std::uint32_t b = std::bit_cast<std::uint32_t>(std::fabs(nearest));
      const bool adjacent =
          std::signbit(other) == std::signbit(nearest) && (a > b ? a - b : b - a) == 1;
      const double midpoint = (static_cast<double>(other) + nearest) / 2;  // exact in a double
      const double ulp = std::nextafter(std::fabs(midpoint), INFINITY) - std::fabs(midpoint);
      explained = adjacent && std::fabs(exact - midpoint) <= 2 * ulp;
    }
    if (!explained) {
      ++failures;
      ADD_FAILURE() << "text \"" << text << "\": got " << ::testing::PrintToString(got)
                    << ", nearest " << ::testing::PrintToString(value_of(nearest));
    }
  }
}

// Values that a single holds exactly come out exact: the few roundings in the extended format stay
// far below half an ulp of the double.
TYPED_TEST(ScanSingle, ExactlyRepresentableValuesAreExact) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t integer = static_cast<std::int64_t>(rng() % (1u << 24)) - (1 << 23);
    const int scale = static_cast<int>(rng() % 40);  // integer / 2^scale has an exact decimal form
    const float value = std::ldexp(static_cast<float>(integer), -scale);
    char text[128];
    std::snprintf(text, sizeof text, "%.60f", static_cast<double>(value));
    ASSERT_EQ(scan<TypeParam>(text), value_of(value)) << "text \"" << text << "\"";
  }
}

#if KELVOR_HAVE_X87
TEST(ScanSingleKinds, BothKindsGiveTheSameBits) {
  DecimalGenerator gen(0x4e4f3837);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    const RandomDecimal r = gen.next(i % 4 == 0);
    const Outcome coprocessor = scan<X87Arithmetic>(r.text);
    const Outcome software = scan<SoftArithmetic>(r.text);
    if (coprocessor != software) {
      ++failures;
      ADD_FAILURE() << "text \"" << visible(r.text) << "\": coprocessor "
                    << ::testing::PrintToString(coprocessor) << ", software "
                    << ::testing::PrintToString(software);
    }
  }
}
#endif

// -------------------------------------------------------------------------------------------------
// The plain path (a sign, digits and a point, nothing else, at most 19 digits) against the general
// reading of every text: the same bits, the same end, the same error, or a refusal.

struct FullOutcome {
  int error;  // 0 when a value was given
  std::uint32_t bits;
  std::size_t end;
  bool operator==(const FullOutcome&) const = default;
};

void PrintTo(const FullOutcome& o, std::ostream* os) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "error %d bits 0x%08X end %zu", o.error,
                static_cast<unsigned>(o.bits), o.end);
  *os << buf;
}

template <class F>
FullOutcome full_outcome(F scan) {
  try {
    const ScanResult r = scan();
    return {0, std::bit_cast<std::uint32_t>(r.value), r.end};
  } catch (const FatalError& e) {
    return {e.number, 0, 0};
  }
}

// Texts of the plain shape and texts that just miss it: 19 and 20 digits, leading zeros, signs,
// points at either end or twice, a leading blank, tab, line feed or carriage return, and a
// character after the digits that the general reading takes as an exponent, a suffix, an ignored
// character or the end of the number.
class FieldShapeGenerator {
 public:
  explicit FieldShapeGenerator(std::uint64_t seed) : rng_(seed) {}

  std::string next() {
    std::string text;
    if (pick(16) == 0) text += " \t\n\r"[pick(4)];
    const char* signs[] = {"", "", "", "-", "+", "+-", "--"};
    text += signs[pick(7)];
    const unsigned total = pick(8) == 0 ? 17 + pick(5) : pick(9);  // around 19 digits, or a few
    const unsigned before = pick(total + 1);
    const bool point = pick(3) != 0;
    text += digits(before);
    if (point) text += '.';
    text += digits(total - before);
    if (pick(3) == 0) {
      const char* tails[] = {"E",  "e5", "D-3", "%",  "&", "!",  "#", "@", " ",   "\t",   "\r",
                             "\n", "x",  ".",   ".5", "5", " 5", "-", ",", "&H1", "E400", "\x80"};
      text.insert(pick(2) == 0 ? text.size() : pick(static_cast<unsigned>(text.size()) + 1),
                  tails[pick(22)]);
    }
    return text;
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

  std::string digits(unsigned n) {
    std::string s;
    switch (pick(8)) {
      case 0: s.assign(n, '9'); break;  // near the next power of ten, and near 2^63
      case 1: s.assign(n, '0'); break;
      case 2:  // leading zeros, then a power of ten or random digits
        s.assign(pick(n + 1), '0');
        while (s.size() < n) s += s.size() % 3 == 0 ? '1' : static_cast<char>('0' + pick(10));
        break;
      default:
        for (unsigned i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
    }
    return s;
  }

  std::mt19937_64 rng_;
};

TYPED_TEST(ScanSingle, ThePlainPathAgreesWithTheGeneralReading) {
  std::vector<std::string> texts = {
      "",
      "-",
      "+",
      ".",
      "-.",
      "0",
      "-0",
      "00.00",
      "1",
      "9",
      "10",
      "99",
      "100",
      ".5",
      "5.",
      "-.5",
      "9999999999999999999",  // 19 digits above 2^63
      "9223372036854775807",
      "9223372036854775808",
      "1000000000000000000",
      "0000000000000000001",
      ".0000000000000000001",
      "1234567890123456789.",
      ".1234567890123456789",
      "-999999999999999999.9",
      "00000000000000000001",  // 20 digits: the general reading
      "12345678901234567890",
      "1.2345678901234567890",
      "+.",
      "14.2",
      "-45",
      "0.5",
      "123.456",
      // the bounds of the division in double: 8 digits and 8 after the point, and one more of
      // either
      "99999999",
      "-9999999.9",
      ".99999999",
      "0.00000001",
      "-.00000001",
      "00000000.12345678",
      "100000000",
      "99999999.9",
      "0.000000001",
      ".123456789",
      "0.10218",
      "-0.0002877",
      "12345678.",
      "1.0000000",
  };
  FieldShapeGenerator gen(0x706c61696e);
  constexpr int kRandomTexts = 2000000;
  int plain = 0;
  int failures = 0;
  for (int i = 0; i < kRandomTexts + static_cast<int>(texts.size()) && failures < 20; ++i) {
    const std::string text =
        i < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(i)] : gen.next();
    const std::size_t begin = scan_detail::skip_leading_space(text);
    const FullOutcome general =
        full_outcome([&] { return scan_detail::scan_general<TypeParam>(text, begin); });
    ScanResult r{};
    const bool taken = scan_detail::scan_plain<TypeParam>(text, begin, r);
    const FullOutcome whole = full_outcome([&] { return scan_single_with<TypeParam>(text); });
    if (taken) ++plain;
    const FullOutcome plain_outcome = {0, std::bit_cast<std::uint32_t>(r.value), r.end};
    if ((taken && plain_outcome != general) || whole != general) {
      ++failures;
      ADD_FAILURE() << "text \"" << visible(text) << "\": general "
                    << ::testing::PrintToString(general)
                    << (taken ? ", plain " + ::testing::PrintToString(plain_outcome)
                              : ", not plain")
                    << ", scan_single_with " << ::testing::PrintToString(whole);
    }
  }
  // Both paths are well exercised.
  EXPECT_GT(plain, kRandomTexts / 4);
  EXPECT_LT(plain, kRandomTexts * 3 / 4);
}

// The short path (the plain shape in at most 8 bytes, read as one word) against the general
// reading: every text of up to 5 bytes over an alphabet of digits, points, signs and the bytes next
// to them, then random texts of 6 to 9 bytes, mostly of the plain shape.  It takes exactly the
// texts of 1 to 8 bytes that the plain path takes from their first byte and that hold a digit.
TYPED_TEST(ScanSingle, TheShortPathAgreesWithTheGeneralReading) {
  static constexpr char kAlphabet[] = {'0', '1', '9', '.',  '-',    '+',    ' ',
                                       '/', ':', 'E', '\0', '\xae', '\xb5', '\n'};
  constexpr unsigned kLetters = sizeof kAlphabet;
  std::vector<std::string> texts;
  for (unsigned length = 0, count = 1; length <= 5; ++length, count *= kLetters) {
    for (unsigned code = 0; code < count; ++code) {
      std::string text;
      for (unsigned c = code, i = 0; i < length; ++i, c /= kLetters)
        text += kAlphabet[c % kLetters];
      texts.push_back(text);
    }
  }
  std::mt19937_64 rng(0x73686f7274);
  for (int i = 0; i < 400000; ++i) {
    std::string text;
    const unsigned length = 6 + static_cast<unsigned>(rng() % 4);
    if (rng() % 2 == 0) text += "-+"[rng() % 2];
    while (text.size() < length) text += static_cast<char>('0' + rng() % 10);
    if (rng() % 8 != 0) text[rng() % length] = '.';
    if (rng() % 8 == 0) text[rng() % length] = kAlphabet[rng() % kLetters];
    texts.push_back(text);
  }
  int taken_count = 0;
  int failures = 0;
  for (const std::string& text : texts) {
    if (failures >= 20) break;
    ScanResult r{};
    const bool taken = scan_detail::scan_short(text, r);
    const FullOutcome general = full_outcome([&] {
      return scan_detail::scan_general<TypeParam>(text, scan_detail::skip_leading_space(text));
    });
    const FullOutcome whole = full_outcome([&] { return scan_single_with<TypeParam>(text); });
    ScanResult plain{};
    const bool plain_shape = !text.empty() && scan_detail::skip_leading_space(text) == 0 &&
                             scan_detail::scan_plain<TypeParam>(text, 0, plain);
    const bool has_digit = text.find_first_of("0123456789") != std::string::npos;
    const bool should_take =
        scan_detail::kDirectDivision && plain_shape && has_digit && text.size() <= 8;
    const FullOutcome short_outcome = {0, std::bit_cast<std::uint32_t>(r.value), r.end};
    taken_count += taken ? 1 : 0;
    if (taken != should_take || (taken && short_outcome != general) || whole != general) {
      ++failures;
      ADD_FAILURE() << "text \"" << visible(text) << "\": general "
                    << ::testing::PrintToString(general)
                    << (taken ? ", short " + ::testing::PrintToString(short_outcome)
                              : ", not short")
                    << (should_take ? " (should be short)" : " (should not be short)")
                    << ", scan_single_with " << ::testing::PrintToString(whole);
    }
  }
  if (scan_detail::kDirectDivision) {
    EXPECT_GT(taken_count, 200000);
  }
}

// The fields of a record scanned in one piece: true exactly when every text takes the short path,
// and then the values of scan_single.  Each text lies as in a channel buffer, followed by bytes
// that would change its value if they were taken in: digits, a point.
TEST(ScanShortPlain, IsTheShortPathOfEveryTextOrNothing) {
  const std::string texts[] = {"14.2", "-45", ".5", "0", "-",         "12345678", "123456789",
                               "1E5",  " 5",  "9.", "",  "-.0000001", "+7.25",    "1..2"};
  constexpr std::size_t kTexts = std::size(texts);
  std::string laid[kTexts];
  for (std::size_t t = 0; t < kTexts; ++t) laid[t] = texts[t] + "7.77777777777777";
  for (std::size_t count = 1; count <= 4; ++count) {
    for (std::size_t code = 0; code < 4000; ++code) {
      std::string_view fields[4];
      bool all_short = true;
      for (std::size_t k = 0, c = code * 2654435761u; k < count; ++k, c /= kTexts) {
        fields[k] = std::string_view(laid[c % kTexts]).substr(0, texts[c % kTexts].size());
        ScanResult r{};
        all_short = scan_detail::scan_short(fields[k], r) && all_short;
      }
      float values[4];
      const bool taken = scan_short_plain(std::span(fields, count), values);
      ASSERT_EQ(taken, all_short) << code;
      for (std::size_t k = 0; taken && k < count; ++k) {
        EXPECT_EQ(value_of(values[k]), value_of(scan_single(fields[k]).value)) << fields[k];
      }
    }
  }
}

TYPED_TEST(ScanSingle, TheConstantPowerTablesAreTheEntriesFromParts) {
  for (int i = 0; i < kPowerTableSize; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const auto expect_entry = [&](const typename TypeParam::Ext& built, ExtendedConstant c) {
      const ExtendedBits want = TypeParam::bits(TypeParam::from_parts(c.significand, c.exponent));
      const ExtendedBits got = TypeParam::bits(built);
      EXPECT_EQ(got, want) << "entry " << i << ": " << std::hex << got.sign_exponent << ":"
                           << got.significand << " against " << want.sign_exponent << ":"
                           << want.significand;
    };
    expect_entry(scan_detail::kExtendedPowers<TypeParam>.positive[k], kPositivePowersOfTen[k]);
    expect_entry(scan_detail::kExtendedPowers<TypeParam>.negative[k], kNegativePowersOfTen[k]);
  }
}

TEST(ScanSingleKinds, ScanSingleUsesTheKindChosenAtStartUp) {
  const ArithmeticKind saved = arithmetic_kind();
  const char* texts[] = {"13.344383716583252", "&HFFFF", "-1E-50", "0.1000000000000000000009"};
  for (ArithmeticKind kind : {ArithmeticKind::kCoprocessor, ArithmeticKind::kSoftware}) {
    set_arithmetic_kind(kind);
    for (const char* text : texts) {
      // Without the coprocessor the software kind stands in for it.
      Outcome expected = scan<SoftArithmetic>(text);
#if KELVOR_HAVE_X87
      if (kind == ArithmeticKind::kCoprocessor) expected = scan<X87Arithmetic>(text);
#endif
      EXPECT_EQ(value_of(scan_single(text).value), expected) << text;
    }
  }
  try {
    scan_single("1E400");
    ADD_FAILURE() << "no overflow";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number, kOverflow);
  }
  set_arithmetic_kind(saved);
}

}  // namespace
}  // namespace kelvor
