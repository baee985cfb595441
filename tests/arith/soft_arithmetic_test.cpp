// The software extended arithmetic: known results that hold on every machine,
// and, where the machine has the x87, a differential comparison of every
// operation, store and fault with the coprocessor kind over millions of
// operands.  KELVOR_SOFT_ARITHMETIC_SCALE=n in the environment runs n times as
// many random cases (a long fuzzing run; the default is 1).
#include "arith/soft_arithmetic.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "arith/x87_arithmetic.h"
#include "errors/run_error.h"

namespace kelvor {
namespace {

using S = SoftArithmetic;

// ---------------------------------------------------------------------------
// Outcomes: the bits of a result, or the run-time error it raised.

struct Outcome {
  std::uint64_t low = 0;   // significand of an extended, or the pattern of a single or double
  std::uint16_t high = 0;  // sign and exponent of an extended
  int error = 0;
  bool operator==(const Outcome&) const = default;
};

std::string hex(const Outcome& o) {
  char text[64];
  if (o.error != 0) {
    std::snprintf(text, sizeof text, "error %d", o.error);
  } else {
    std::snprintf(text, sizeof text, "%04X:%016llX", o.high,
                  static_cast<unsigned long long>(o.low));
  }
  return text;
}

void PrintTo(const Outcome& o, std::ostream* os) { *os << hex(o); }

Outcome of_bits(ExtendedBits b) { return {b.significand, b.sign_exponent, 0}; }
Outcome of_single(float f) { return {std::bit_cast<std::uint32_t>(f), 0, 0}; }
Outcome of_double(double d) { return {std::bit_cast<std::uint64_t>(d), 0, 0}; }
Outcome ext(std::uint16_t sign_exponent, std::uint64_t significand) {
  return {significand, sign_exponent, 0};
}
Outcome single_bits(std::uint32_t u) { return {u, 0, 0}; }
Outcome fault(int number) { return {0, 0, number}; }

template <class K, class T>
Outcome of(const T& v) {
  if constexpr (std::is_same_v<T, float>) {
    return of_single(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return of_double(v);
  } else {
    return of_bits(K::bits(v));
  }
}

// Runs f; on success stores its value in *result (when given).
template <class K, class F, class T = std::invoke_result_t<F>>
Outcome attempt(F f, T* result = nullptr) {
  try {
    const T v = f();
    if (result != nullptr) *result = v;
    return of<K>(v);
  } catch (const FatalError& e) {
    return fault(e.number);
  } catch (const TrappedError& e) {
    return fault(e.number);
  }
}

// ---------------------------------------------------------------------------
// Exact powers of ten rounded to the extended format, from integers.

struct Parts {
  std::uint64_t significand;
  int exponent;
};

// Little-endian 32-bit digits.
using BigInt = std::vector<std::uint32_t>;

int bit_length(const BigInt& v) {
  for (int i = static_cast<int>(v.size()) - 1; i >= 0; --i) {
    if (v[i] != 0) return i * 32 + 32 - std::countl_zero(v[i]);
  }
  return 0;
}
bool bit_at(const BigInt& v, int i) { return i >= 0 && ((v[i / 32] >> (i % 32)) & 1) != 0; }

// The top 64 bits of v * 2^scale rounded to nearest, ties to even; `inexact`
// says that v itself was truncated.
Parts round_top(const BigInt& v, int scale, bool inexact) {
  const int length = bit_length(v);
  if (length <= 64) {
    std::uint64_t s = 0;
    for (int i = length - 1; i >= 0; --i) s = (s << 1) | (bit_at(v, i) ? 1 : 0);
    return {s, scale};
  }
  std::uint64_t top = 0;
  for (int i = length - 1; i >= length - 64; --i) top = (top << 1) | (bit_at(v, i) ? 1 : 0);
  const bool half = bit_at(v, length - 65);
  bool sticky = inexact;
  for (int i = length - 66; i >= 0 && !sticky; --i) sticky = bit_at(v, i);
  int exponent = length - 64 + scale;
  if (half && (sticky || (top & 1) != 0)) {
    if (++top == 0) {
      top = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {top, exponent};
}

// 10^k as the nearest extended value.
Parts compute_power_of_ten(int k) {
  if (k >= 0) {
    BigInt v{1};
    for (int i = 0; i < k; ++i) {
      std::uint64_t carry = 0;
      for (auto& digit : v) {
        const std::uint64_t t = std::uint64_t{digit} * 10 + carry;
        digit = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      if (carry != 0) v.push_back(static_cast<std::uint32_t>(carry));
    }
    return round_top(v, 0, false);
  }
  // floor(2^m / 10^-k) by -k divisions by 10 (nested floors are exact), with
  // m large enough to leave far more than 64 bits.
  const int m = -k * 4 + 160;
  BigInt v(m / 32 + 1, 0);
  v[m / 32] = std::uint32_t{1} << (m % 32);
  bool inexact = false;
  for (int i = 0; i < -k; ++i) {
    std::uint64_t remainder = 0;
    for (int j = static_cast<int>(v.size()) - 1; j >= 0; --j) {
      const std::uint64_t t = (remainder << 32) | v[j];
      v[j] = static_cast<std::uint32_t>(t / 10);
      remainder = t % 10;
    }
    inexact = inexact || remainder != 0;
  }
  return round_top(v, -m, inexact);
}

// The scaled numbers need 10^-346 to 10^346.
Parts power_of_ten(int k) {
  static const std::vector<Parts> table = [] {
    std::vector<Parts> t;
    for (int i = -346; i <= 346; ++i) t.push_back(compute_power_of_ten(i));
    return t;
  }();
  return table.at(static_cast<std::size_t>(k + 346));
}

// ---------------------------------------------------------------------------
// The two formulas that use the arithmetic most, written once over the kind.

// Number input: a 19-digit significand scaled by the power-of-ten table in
// the octal digits of the decimal exponent, then to a double, then a single.
template <class K>
float scan_chain(std::uint64_t digits, int decimal_exponent, bool minus) {
  using Ext = typename K::Ext;
  Ext x = K::from_u64(digits);
  if (digits != 0) {
    const int magnitude = decimal_exponent < 0 ? -decimal_exponent : decimal_exponent;
    int place = 1;
    for (int rest = magnitude; rest != 0; rest /= 8, place *= 8) {
      if (rest % 8 == 0) continue;
      const Parts p = power_of_ten((decimal_exponent < 0 ? -1 : 1) * (rest % 8) * place);
      x = K::mul(x, K::from_parts(p.significand, p.exponent));
    }
  }
  if (K::magnitude_at_least(x, K::from_double(DBL_MAX))) raise_error(kOverflow);
  double d = K::to_double(x);
  if (minus) d = -d;
  return K::to_single(K::from_double(d));
}

struct Impedance {
  float r, x;
};

// The record formula from the cosine and sine (extended) on: every line one
// formula, stored to a single.
template <class K>
Impedance impedance_chain(float z0, float m, typename K::Ext cosine, typename K::Ext sine) {
  const auto ld = [](float f) { return K::from_single(f); };
  const auto one = K::from_single(1.0f);
  const float gamma_re = K::to_single(K::mul(cosine, ld(m)));
  const float gamma_im = K::to_single(K::mul(sine, ld(m)));
  const float num_re = K::to_single(K::mul(K::add(ld(gamma_re), one), ld(z0)));
  const float num_im = K::to_single(K::mul(ld(z0), ld(gamma_im)));
  const float den_re = K::to_single(K::sub(one, ld(gamma_re)));
  const float den_im = K::to_single(K::neg(ld(gamma_im)));
  const float den_sq =
      K::to_single(K::add(K::mul(ld(den_re), ld(den_re)), K::mul(ld(den_im), ld(den_im))));
  const float r = K::to_single(
      K::div(K::add(K::mul(ld(num_re), ld(den_re)), K::mul(ld(num_im), ld(den_im))), ld(den_sq)));
  const float x = K::to_single(
      K::div(K::sub(K::mul(ld(num_im), ld(den_re)), K::mul(ld(num_re), ld(den_im))), ld(den_sq)));
  return {r, x};
}

template <class K>
std::pair<Outcome, Outcome> impedance_outcome(float z0, float m, typename K::Ext cosine,
                                              typename K::Ext sine) {
  const Outcome o = attempt<K>([&] { return impedance_chain<K>(z0, m, cosine, sine).r; });
  if (o.error != 0) return {o, o};
  const Impedance result = impedance_chain<K>(z0, m, cosine, sine);
  return {of_single(result.r), of_single(result.x)};
}

float single_of(std::uint32_t u) { return std::bit_cast<float>(u); }

// ---------------------------------------------------------------------------
// Known results, on every machine.

struct KnownCase {
  const char* name;
  Outcome actual;
  Outcome expected;
};

template <class F>
Outcome soft(F f) {
  return attempt<S>(f);
}

const S::Ext kOne = S::from_i32(1);
const S::Ext kMinusZero = S::neg(S::from_i32(0));

TEST(SoftArithmetic, KnownResults) {
  const KnownCase cases[] = {
      // Quotients that do not end.
      {"1/3", soft([] { return S::div(kOne, S::from_i32(3)); }), ext(0x3FFD, 0xAAAAAAAAAAAAAAAB)},
      {"-2/3", soft([] { return S::div(S::from_i32(-2), S::from_i32(3)); }),
       ext(0xBFFE, 0xAAAAAAAAAAAAAAAB)},
      {"1/10", soft([] { return S::div(kOne, S::from_i32(10)); }), ext(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
      // Ties at 64 bits go to the even significand.
      {"(2^64-1)+0.5 tie up", soft([] { return S::add(S::from_u64(~0ull), S::from_double(0.5)); }),
       ext(0x403F, 0x8000000000000000)},
      {"(2^64-2)+0.5 tie down",
       soft([] { return S::add(S::from_u64(~1ull), S::from_double(0.5)); }),
       ext(0x403E, 0xFFFFFFFFFFFFFFFE)},
      {"1-2^-65 tie across the binade", soft([] { return S::sub(kOne, S::from_parts(1, -65)); }),
       ext(0x3FFF, 0x8000000000000000)},
      {"1-3*2^-66 below the tie", soft([] { return S::sub(kOne, S::from_parts(3, -66)); }),
       ext(0x3FFE, 0xFFFFFFFFFFFFFFFF)},
      {"2^63 - (2^63 - 1/2): 64 bits cancel",
       soft([] { return S::sub(S::from_parts(1ull << 63, 0), S::from_parts(~0ull, -1)); }),
       ext(0x3FFE, 0x8000000000000000)},
      {"(2^32+1)^2 tie at 65 bits",
       soft([] { return S::mul(S::from_u64((1ull << 32) + 1), S::from_u64((1ull << 32) + 1)); }),
       ext(0x403F, 0x8000000100000000)},
      // Subnormal operands count at their exact value.
      {"smallest subnormal single squared",
       soft([] { return S::mul(S::from_single(single_of(1)), S::from_single(single_of(1))); }),
       ext(0x3ED5, 0x8000000000000000)},
      {"smallest subnormal double",
       soft([] { return S::from_double(std::bit_cast<double>(1ull)); }),
       ext(0x3BCD, 0x8000000000000000)},
      // The ends of the extended range.
      {"smallest denormal", soft([] { return S::from_parts(1, -16445); }), ext(0x0000, 1)},
      {"half the smallest denormal: tie to zero", soft([] { return S::from_parts(1, -16446); }),
       ext(0x0000, 0)},
      {"three quarters of it rounds up", soft([] { return S::from_parts(3, -16447); }),
       ext(0x0000, 1)},
      {"largest exponent", soft([] { return S::from_parts(1, 16383); }),
       ext(0x7FFE, 0x8000000000000000)},
      {"beyond it: infinity", soft([] { return S::from_parts(1, 16384); }),
       ext(0x7FFF, 0x8000000000000000)},
      {"beyond it by the carry of rounding: an infinity that takes part as one", soft([] {
         return S::sub(S::add(S::from_parts(~0ull, 16320), S::from_parts(1, 16319)),
                       S::from_double(HUGE_VAL));
       }),
       ext(0xFFFF, 0xC000000000000000)},
      {"product beyond it: -infinity",
       soft([] { return S::mul(S::from_parts(1, 16000), S::neg(S::from_parts(1, 1000))); }),
       ext(0xFFFF, 0x8000000000000000)},
      {"denormal product",
       soft([] { return S::mul(S::from_parts(3, -8200), S::neg(S::from_parts(1, -8200))); }),
       ext(0x8000, 0x0000600000000000)},
      // Stores: single and double rounding, the overflow bound, gradual underflow.
      {"single: below the overflow bound",
       soft([] { return S::to_single(S::from_parts(0xFFFFFF7FFFFFFFFF, 64)); }),
       single_bits(0x7F7FFFFF)},
      {"single: the overflow bound",
       soft([] { return S::to_single(S::from_double(kSingleOverflowBound)); }), fault(kOverflow)},
      {"single: -2^128", soft([] { return S::to_single(S::neg(S::from_parts(1, 128))); }),
       fault(kOverflow)},
      {"single: infinity", soft([] { return S::to_single(S::from_parts(1, 20000)); }),
       fault(kOverflow)},
      {"single: 2^-150 is half the smallest: zero",
       soft([] { return S::to_single(S::from_parts(1, -150)); }), single_bits(0x00000000)},
      {"single: -2^-150: negative zero",
       soft([] { return S::to_single(S::neg(S::from_parts(1, -150))); }), single_bits(0x80000000)},
      {"single: just above 2^-150",
       soft([] { return S::to_single(S::from_parts((1ull << 63) + 1, -213)); }),
       single_bits(0x00000001)},
      {"single: largest subnormal and a half: tie to normal",
       soft([] { return S::to_single(S::from_parts(0xFFFFFF, -150)); }), single_bits(0x00800000)},
      {"single: 1E-40 subnormal", soft([] { return S::to_single(S::from_double(1e-40)); }),
       single_bits(0x000116C2)},
      {"single: tie to even", soft([] { return S::to_single(S::from_u64(0x1000001)); }),
       single_bits(0x4B800000)},
      {"single: tie to even, up", soft([] { return S::to_single(S::from_u64(0x1000003)); }),
       single_bits(0x4B800002)},
      {"double: tie at 53 bits", soft([] { return S::to_double(S::from_u64((1ull << 53) + 1)); }),
       of_double(9007199254740992.0)},
      {"double: smallest subnormal", soft([] { return S::to_double(S::from_parts(3, -1076)); }),
       of_double(std::bit_cast<double>(1ull))},
      {"double: beyond the range", soft([] { return S::to_double(S::from_parts(1, 1024)); }),
       of_double(HUGE_VAL)},
      // Faults of the division.
      {"0/0", soft([] { return S::div(S::from_i32(0), S::from_i32(0)); }), fault(kOverflow)},
      {"-0/0", soft([] { return S::div(kMinusZero, S::from_i32(0)); }), fault(kOverflow)},
      {"1/-0", soft([] { return S::div(kOne, kMinusZero); }), fault(kDivisionByZero)},
      {"tiny/0", soft([] { return S::div(S::from_parts(1, -16445), S::from_i32(0)); }),
       fault(kDivisionByZero)},
  };
  for (const KnownCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(SoftArithmetic, SignsOfZero) {
  const S::Ext zero = S::from_i32(0);
  const S::Ext x = S::from_single(1.5f);
  struct Row {
    const char* name;
    S::Ext value;
    std::uint16_t sign_exponent;
  };
  const Row rows[] = {
      {"+0 + +0", S::add(zero, zero), 0x0000},
      {"-0 + -0", S::add(kMinusZero, kMinusZero), 0x8000},
      {"-0 + +0", S::add(kMinusZero, zero), 0x0000},
      {"+0 - +0", S::sub(zero, zero), 0x0000},
      {"-0 - +0", S::sub(kMinusZero, zero), 0x8000},
      {"-0 - -0", S::sub(kMinusZero, kMinusZero), 0x0000},
      {"x - x", S::sub(x, x), 0x0000},
      {"-x + x", S::add(S::neg(x), x), 0x0000},
      {"-0 * x", S::mul(kMinusZero, x), 0x8000},
      {"-x * +0", S::mul(S::neg(x), zero), 0x8000},
      {"-0 * -x", S::mul(kMinusZero, S::neg(x)), 0x0000},
      {"-0 / x", S::div(kMinusZero, x), 0x8000},
      {"+0 / -x", S::div(zero, S::neg(x)), 0x8000},
      {"-(+0)", S::neg(zero), 0x8000},
      {"-0 + x is x", S::add(kMinusZero, x), 0x3FFF},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(S::bits(r.value).sign_exponent, r.sign_exponent) << r.name;
    EXPECT_EQ(S::is_negative(r.value), (r.sign_exponent & 0x8000) != 0) << r.name;
  }
  EXPECT_TRUE(S::is_zero(kMinusZero));
  EXPECT_FALSE(S::is_zero(S::from_parts(1, -16445)));
  EXPECT_TRUE(S::magnitude_at_least(kMinusZero, zero));
  EXPECT_TRUE(S::magnitude_at_least(S::neg(x), x));
  EXPECT_FALSE(S::magnitude_at_least(S::from_parts(1, -16445), S::from_parts(1, -16444)));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(S::to_single(kMinusZero)), 0x80000000u);
}

// The worked records of the computation whose cosine and sine are exact (angle
// 0) or the angle itself (an angle of about 1E-23 radians).
TEST(SoftArithmetic, ImpedanceRows) {
  const S::Ext cos0 = S::from_i32(1);
  const S::Ext sin0 = S::from_i32(0);
  const float tiny_angle = single_of(0x1A0709D3);
  struct Row {
    const char* name;
    float z0, m;
    S::Ext cosine, sine;
    Outcome r, x;
  };
  const Row rows[] = {
      {"50, 0.5, 0", 50, 0.5f, cos0, sin0, single_bits(0x43160000), single_bits(0x00000000)},
      {"50, 1, 0: zero over zero", 50, 1, cos0, sin0, fault(kOverflow), fault(kOverflow)},
      {"50, 1, 1E-21 degrees: non-zero over zero", 50, 1, cos0,
       S::from_single(single_of(0x19A8CC47)), fault(kDivisionByZero), fault(kDivisionByZero)},
      {"50, 1, 1.6E-21 degrees: den_sq subnormal", 50, 1, cos0, S::from_single(tiny_angle),
       single_bits(0xC1DE9983), single_bits(0x67D2FF5A)},
      {"3E38, 0.5, 0: the numerator overflows", 3e38f, 0.5f, cos0, sin0, fault(kOverflow),
       fault(kOverflow)},
  };
  for (const Row& row : rows) {
    const auto [r, x] = impedance_outcome<S>(row.z0, row.m, row.cosine, row.sine);
    EXPECT_EQ(r, row.r) << row.name;
    EXPECT_EQ(x, row.x) << row.name;
  }
}

// Number texts through the scaling by powers of ten, the double and the single.
TEST(SoftArithmetic, NumberInputRows) {
  struct Row {
    const char* text;
    std::uint64_t digits;  // the first 19 significant digits
    int exponent;          // of the last of them
    bool minus;
    Outcome expected;
  };
  const Row rows[] = {
      {"14.2", 1420000000000000000, -17, false, single_bits(0x41633333)},
      {"0.05", 5000000000000000000, -20, false, single_bits(0x3D4CCCCD)},
      {"123.456", 1234560000000000000, -16, false, single_bits(0x42F6E979)},
      {"1e-3", 1000000000000000000, -21, false, single_bits(0x3A83126F)},
      {"3.14159265358979", 3141592653589790000, -18, false, single_bits(0x40490FDB)},
      {"13.344383716583252: the double is the midpoint", 1334438371658325200, -17, false,
       single_bits(0x41558298)},
      {"16777217", 1677721700000000000, -11, false, single_bits(0x4B800000)},
      {"9999999999999999999999", 9999999999999999999ull, 3, false, single_bits(0x64078678)},
      {"0.1000000000000000000009", 1000000000000000000, -19, false, single_bits(0x3DCCCCCD)},
      {"3.4028235E38: largest single", 3402823500000000000, 20, false, single_bits(0x7F7FFFFF)},
      {"3.4028236E38", 3402823600000000000, 20, false, fault(kOverflow)},
      {"1E309", 1000000000000000000, 291, false, fault(kOverflow)},
      {"1E-45", 1000000000000000000, -63, false, single_bits(0x00000001)},
      {"1E-46", 1000000000000000000, -64, false, single_bits(0x00000000)},
      {"-1E-50", 1000000000000000000, -69, true, single_bits(0x80000000)},
      {"1E-346: the smallest scale", 1000000000000000000, -364, false, single_bits(0x00000000)},
      {"0", 0, -19, false, single_bits(0x00000000)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(attempt<S>([&] { return scan_chain<S>(row.digits, row.exponent, row.minus); }),
              row.expected)
        << row.text;
  }
}

TEST(SoftArithmetic, PowersOfTenFromIntegers) {
  // Exact ones, and the well-known 80-bit patterns of 10^-1 and 10^4932.
  EXPECT_EQ(S::bits(S::from_parts(power_of_ten(19).significand, power_of_ten(19).exponent)),
            S::bits(S::from_u64(10000000000000000000ull)));
  const Parts tenth = power_of_ten(-1);
  EXPECT_EQ(S::bits(S::from_parts(tenth.significand, tenth.exponent)),
            S::bits(S::div(kOne, S::from_i32(10))));
  const Parts t27 = power_of_ten(27);  // 5^27 * 2^27, and 5^27 has 63 bits
  EXPECT_EQ(S::bits(S::from_parts(t27.significand, t27.exponent)),
            S::bits(S::from_parts(7450580596923828125ull, 27)));
  const Parts t28 = power_of_ten(28);  // 5^28 has 66 bits: rounded
  EXPECT_EQ(S::bits(S::from_parts(t28.significand, t28.exponent)),
            S::bits(S::mul(S::from_parts(7450580596923828125ull, 27), S::from_i32(10))));
}

// Infinities and NaNs are carried without a crash; stores of them fault.
TEST(SoftArithmetic, InfinitiesAndNaNs) {
  const S::Ext inf = S::from_double(HUGE_VAL);
  const S::Ext nan = S::sub(inf, inf);
  EXPECT_EQ(of_bits(S::bits(nan)), ext(0xFFFF, 0xC000000000000000));
  EXPECT_EQ(of_bits(S::bits(S::mul(S::from_i32(0), inf))), ext(0xFFFF, 0xC000000000000000));
  EXPECT_EQ(of_bits(S::bits(S::div(inf, S::neg(S::from_i32(2))))), ext(0xFFFF, 0x8000000000000000));
  EXPECT_EQ(of_bits(S::bits(S::div(S::from_i32(2), inf))), ext(0x0000, 0));
  EXPECT_EQ(of_bits(S::bits(S::add(S::from_double(std::nan("")), kOne))),
            ext(0x7FFF, 0xC000000000000000));
  // Of two NaNs the larger significand, of two equal ones the positive one
  // (a long differential run found the second).
  const S::Ext payload = S::from_single(single_of(0x7F800001));
  EXPECT_EQ(of_bits(S::bits(S::add(S::neg(payload), payload))), ext(0x7FFF, 0xC000010000000000));
  EXPECT_EQ(of_bits(S::bits(S::mul(payload, S::neg(nan)))), ext(0x7FFF, 0xC000010000000000));
  EXPECT_EQ(soft([&] { return S::to_single(nan); }), fault(kOverflow));
  EXPECT_EQ(soft([&] { return S::to_single(inf); }), fault(kOverflow));
  EXPECT_EQ(soft([&] { return S::div(nan, S::from_i32(0)); }), fault(kDivisionByZero));
  EXPECT_TRUE(std::isnan(S::to_double(nan)));
  EXPECT_FALSE(S::magnitude_at_least(nan, kOne));
  EXPECT_TRUE(S::magnitude_at_least(S::neg(inf), S::from_parts(1, 16383)));
}

#if KELVOR_HAVE_X87
// ---------------------------------------------------------------------------
// Differential comparison with the coprocessor.

using X = X87Arithmetic;
using Rng = std::mt19937_64;

int scale() {
  const char* text = std::getenv("KELVOR_SOFT_ARITHMETIC_SCALE");
  const int n = text != nullptr ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

// How both kinds build one operand.
struct Operand {
  enum Kind : std::uint8_t { kSingle, kDouble, kU64, kI32, kParts } kind;
  std::uint64_t value;
  int exponent = 0;
  bool negate = false;
};

std::string describe(const Operand& o) {
  static const char* const kNames[] = {"single", "double", "u64", "i32", "parts"};
  char text[96];
  std::snprintf(text, sizeof text, "%s%s(%llX", o.negate ? "-" : "", kNames[o.kind],
                static_cast<unsigned long long>(o.value));
  std::string out = text;
  if (o.kind == Operand::kParts) out += ", " + std::to_string(o.exponent);
  return out + ")";
}

template <class K>
typename K::Ext make(const Operand& o) {
  typename K::Ext x{};
  switch (o.kind) {
    case Operand::kSingle:
      x = K::from_single(std::bit_cast<float>(static_cast<std::uint32_t>(o.value)));
      break;
    case Operand::kDouble: x = K::from_double(std::bit_cast<double>(o.value)); break;
    case Operand::kU64: x = K::from_u64(o.value); break;
    case Operand::kI32:
      x = K::from_i32(static_cast<std::int32_t>(static_cast<std::uint32_t>(o.value)));
      break;
    case Operand::kParts: x = K::from_parts(o.value, o.exponent); break;
  }
  return o.negate ? K::neg(x) : x;
}

// Collects mismatches; reports the first few with both sides in hex.
class Differ {
 public:
  template <class Describe>
  void expect(const char* what, const Outcome& soft, const Outcome& x87, Describe context) {
    ++compared_;
    if (soft == x87) return;
    if (++mismatches_ <= 20) {
      ADD_FAILURE() << what << " of " << context() << ": soft " << hex(soft) << ", x87 "
                    << hex(x87);
    }
  }
  ~Differ() {
    EXPECT_EQ(mismatches_, 0u) << "of " << compared_ << " compared";
    std::printf("[          ] %llu results compared\n", static_cast<unsigned long long>(compared_));
  }

 private:
  std::uint64_t compared_ = 0;
  std::uint64_t mismatches_ = 0;
};

// Every operation on one pair, and the stores of every result.
constexpr const char* kLabels[] = {
    "load a",      "load b",      "-a",          "tests",       "a+b",         "a-b",
    "a*b",         "a/b",         "single(a+b)", "single(a-b)", "single(a*b)", "single(a/b)",
    "double(a+b)", "double(a-b)", "double(a*b)", "double(a/b)", "single(a)",   "double(a)",
};
constexpr std::size_t kResults = std::size(kLabels);

template <class K>
std::array<Outcome, kResults> evaluate(const Operand& oa, const Operand& ob) {
  using Ext = typename K::Ext;
  std::array<Outcome, kResults> out{};
  const Ext a = make<K>(oa);
  const Ext b = make<K>(ob);
  out[0] = of<K>(a);
  out[1] = of<K>(b);
  out[2] = of<K>(K::neg(a));
  out[3] = {static_cast<std::uint64_t>(K::is_zero(a) | K::is_negative(a) << 1 |
                                       K::magnitude_at_least(a, b) << 2 |
                                       K::magnitude_at_least(b, a) << 3),
            0, 0};
  for (int op = 0; op < 4; ++op) {
    Ext r{};
    out[4 + op] = attempt<K>(
        [&] {
          switch (op) {
            case 0: return K::add(a, b);
            case 1: return K::sub(a, b);
            case 2: return K::mul(a, b);
            default: return K::div(a, b);
          }
        },
        &r);
    if (out[4 + op].error != 0) continue;
    out[8 + op] = attempt<K>([&] { return K::to_single(r); });
    out[12 + op] = attempt<K>([&] { return K::to_double(r); });
  }
  out[16] = attempt<K>([&] { return K::to_single(a); });
  out[17] = attempt<K>([&] { return K::to_double(a); });
  return out;
}

void compare(Differ& differ, const Operand& a, const Operand& b) {
  const auto soft = evaluate<S>(a, b);
  const auto x87 = evaluate<X>(a, b);
  for (std::size_t i = 0; i < kResults; ++i) {
    differ.expect(kLabels[i], soft[i], x87[i],
                  [&] { return "a = " + describe(a) + ", b = " + describe(b); });
  }
}

// Operand classes.

std::uint64_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }
std::uint64_t bits_of(double d) { return std::bit_cast<std::uint64_t>(d); }

// Random significand bits with few or many set, so that exact and inexact
// results both occur.
std::uint64_t random_fraction(Rng& rng) {
  switch (rng() % 4) {
    case 0: return rng() >> (rng() % 64);              // short
    case 1: return rng() << (rng() % 64);              // trailing zeros
    case 2: return ~std::uint64_t{0} << (rng() % 64);  // runs of ones
    default: return rng();
  }
}

Operand any_single(Rng& rng) {
  std::uint32_t u;
  do {
    u = static_cast<std::uint32_t>(rng());
  } while (((u >> 23) & 0xFF) == 0xFF);  // no infinities or NaNs
  if (rng() % 2 == 0)
    u = (u & 0xFF800000) | static_cast<std::uint32_t>(random_fraction(rng) & 0x7FFFFF);
  return {Operand::kSingle, u};
}
Operand subnormal_single(Rng& rng) {
  const auto fraction = static_cast<std::uint32_t>(random_fraction(rng) & 0x7FFFFF);
  return {Operand::kSingle, (rng() % 2) << 31 | fraction};
}
Operand unit_single(Rng& rng) {  // magnitudes and the like, in [-1, 1]
  const std::uint32_t field = 127 - static_cast<std::uint32_t>(rng() % 40);
  std::uint32_t fraction =
      field == 127 ? 0 : static_cast<std::uint32_t>(random_fraction(rng) & 0x7FFFFF);
  return {Operand::kSingle, (rng() % 2) << 31 | field << 23 | fraction};
}
Operand any_double(Rng& rng) {
  std::uint64_t u;
  do {
    u = rng();
  } while (((u >> 52) & 0x7FF) == 0x7FF);
  if (rng() % 2 == 0) u = (u & 0xFFF0000000000000) | (random_fraction(rng) & 0xFFFFFFFFFFFFF);
  if (rng() % 8 == 0) u &= 0x800FFFFFFFFFFFFF;  // subnormal
  return {Operand::kDouble, u};
}
Operand unit_double(Rng& rng) {  // cosines and sines
  const std::uint64_t field = 1023 - rng() % 60;
  const std::uint64_t fraction = field == 1023 ? 0 : random_fraction(rng) & 0xFFFFFFFFFFFFF;
  return {Operand::kDouble, (rng() % 2) << 63 | field << 52 | fraction};
}
Operand power_of_ten_operand(Rng& rng) {
  const Parts p = power_of_ten(static_cast<int>(rng() % 693) - 346);
  return {Operand::kParts, p.significand, p.exponent, false};
}
Operand integer(Rng& rng) {
  if (rng() % 2 == 0) return {Operand::kU64, random_fraction(rng) % 10000000000000000000ull};
  return {Operand::kI32, static_cast<std::uint32_t>(random_fraction(rng))};
}
Operand any_extended(Rng& rng) {  // the whole range, denormals and overflow to infinity included
  const int exponent = static_cast<int>(rng() % 32900) - 16510;
  return {Operand::kParts, random_fraction(rng) | 1, exponent, rng() % 2 == 0};
}
Operand edge(Rng& rng) {
  static const std::vector<Operand> edges = [] {
    std::vector<Operand> v;
    for (bool negate : {false, true}) {
      v.push_back({Operand::kSingle, 0, 0, negate});
      v.push_back({Operand::kSingle, bits_of(1.0f), 0, negate});
      v.push_back({Operand::kSingle, bits_of(FLT_MAX), 0, negate});
      v.push_back({Operand::kSingle, bits_of(FLT_MIN), 0, negate});
      v.push_back({Operand::kSingle, 1, 0, negate});
      v.push_back({Operand::kSingle, 0x7FFFFF, 0, negate});
      v.push_back({Operand::kSingle, bits_of(HUGE_VALF), 0, negate});
      v.push_back({Operand::kDouble, 0x7FF8000000000123, 0, negate});  // NaNs
      v.push_back({Operand::kSingle, 0x7F800001, 0, negate});
      v.push_back({Operand::kDouble, bits_of(kSingleOverflowBound), 0, negate});
      v.push_back({Operand::kDouble, bits_of(kSingleOverflowBound) - 1, 0, negate});
      v.push_back({Operand::kDouble, bits_of(kSingleOverflowBound) + 1, 0, negate});
      // the bound less one extended unit
      v.push_back({Operand::kParts, 0xFFFFFF7FFFFFFFFF, 64, negate});
      v.push_back({Operand::kParts, 1, 128, negate});
      v.push_back({Operand::kDouble, bits_of(DBL_MAX), 0, negate});
      v.push_back({Operand::kDouble, bits_of(DBL_MIN), 0, negate});
      v.push_back({Operand::kDouble, 1, 0, negate});
      v.push_back({Operand::kDouble, bits_of(0.5), 0, negate});
      v.push_back({Operand::kParts, ~0ull, 0, negate});
      v.push_back({Operand::kParts, 1ull << 63, 0, negate});
      v.push_back({Operand::kParts, 1, -16445, negate});
      v.push_back({Operand::kParts, ~0ull, -16446, negate});
      v.push_back({Operand::kParts, ~0ull, 16320, negate});
      v.push_back({Operand::kParts, 1, -150, negate});
      v.push_back({Operand::kParts, 3, -151, negate});
      v.push_back({Operand::kParts, 1, -1075, negate});
    }
    return v;
  }();
  return edges[rng() % edges.size()];
}

using Generator = Operand (*)(Rng&);
const std::pair<const char*, Generator> kClasses[] = {
    {"any single", any_single},
    {"subnormal single", subnormal_single},
    {"unit single", unit_single},
    {"any double", any_double},
    {"unit double", unit_double},
    {"power of ten", power_of_ten_operand},
    {"integer", integer},
    {"any extended", any_extended},
    {"edge", edge},
};

TEST(SoftArithmeticVersusX87, EveryClassAgainstEveryClass) {
  Rng rng(20240601);
  Differ differ;
  const int rounds = 1500 * scale();
  for (const auto& [name_a, gen_a] : kClasses) {
    for (const auto& [name_b, gen_b] : kClasses) {
      SCOPED_TRACE(std::string(name_a) + " with " + name_b);
      for (int i = 0; i < rounds; ++i) compare(differ, gen_a(rng), gen_b(rng));
    }
  }
}

// Operands whose exact sum, difference or product lies at, just above or
// just below a point halfway between two extended values.
TEST(SoftArithmeticVersusX87, TiesAtSixtyFourBits) {
  Rng rng(7);
  Differ differ;
  const int rounds = 40000 * scale();
  for (int i = 0; i < rounds; ++i) {
    // Products of two odd integers of 65 or 66 bits together.
    const int la = 2 + static_cast<int>(rng() % 62);
    const int lb = 65 + static_cast<int>(rng() % 2) - la;
    const std::uint64_t x = (rng() >> (64 - la)) | (1ull << (la - 1)) | 1;
    const std::uint64_t y = (rng() >> (64 - lb)) | (1ull << (lb - 1)) | 1;
    const int shift = static_cast<int>(rng() % 400) - 200;
    compare(differ, {Operand::kParts, x, shift, rng() % 2 == 0},
            {Operand::kParts, y, -shift, rng() % 2 == 0});
    // A 64-bit value and a smaller one whose top bit falls at its half
    // unit (or at its quarter unit, the half unit of a difference that
    // loses a bit): exactly there, or a little above or below, down to the
    // last bit of the smaller one.
    const std::uint64_t big = rng() | (1ull << 63);
    const std::uint64_t big2 = rng() % 3 == 0 ? (1ull << 63) : big;
    const int k = static_cast<int>(rng() % 64);
    const std::uint64_t half_pattern =
        rng() % 3 == 0 ? 1 : (1ull << k) + (rng() % 2 == 0 ? 1 : ~0ull);
    const int e = static_cast<int>(rng() % 2000) - 1000;
    const int place = e - 1 - static_cast<int>(rng() % 2) - (half_pattern == 1 ? 0 : k);
    compare(differ, {Operand::kParts, big2, e},
            {Operand::kParts, half_pattern, place, rng() % 2 == 0});
    // Sums at the ends of the range: denormal results and overflow.
    const int end = rng() % 2 == 0 ? -16445 - static_cast<int>(rng() % 64) : 16320;
    compare(differ, {Operand::kParts, rng() % 4 == 0 ? ~0ull : big, end, rng() % 2 == 0},
            {Operand::kParts, half_pattern, end - 1, rng() % 2 == 0});
    // Differences that cancel all but a few bits: within a binade, and
    // across one (a just above a power of two, b just below it).
    const std::uint64_t units = rng() % 8;
    compare(differ, {Operand::kParts, big, e}, {Operand::kParts, big - units, e, rng() % 2 == 0});
    compare(differ, {Operand::kParts, (1ull << 63) + units, e},
            {Operand::kParts, ~(rng() % 8), e - 1, rng() % 2 == 0});
  }
}

// Extended values at and around the points halfway between two singles or
// doubles, across the normal and subnormal ranges of both, and at the ends of
// the extended range itself.
TEST(SoftArithmeticVersusX87, TiesAtTheStores) {
  Rng rng(11);
  Differ differ;
  const Operand one{Operand::kSingle, bits_of(1.0f)};
  const int rounds = 40000 * scale();
  // Where the rounding point of each store lies: the exponents of the value's
  // top bit, and the number of bits of the 64 below the point (fixed, or
  // growing as the exponent falls below the normal range).
  struct Range {
    int lowest, highest;
    int drop;         // for a normal result
    int drop_offset;  // else drop = drop_offset - top
  };
  const Range ranges[] = {
      {-126, 129, 40, 0},          // normal single, and beyond it
      {-152, -127, 0, -86},        // subnormal single, and below it
      {-1022, 1023, 11, 0},        // normal double
      {-1077, -1023, 0, -1011},    // subnormal double, and below it
      {-16446, -16383, 0, -16382}  // denormal extended (the rounding of from_parts)
  };
  for (int i = 0; i < rounds; ++i) {
    const Range& range = ranges[rng() % std::size(ranges)];
    const int top = range.lowest + static_cast<int>(rng() % (range.highest - range.lowest + 1));
    const int drop = range.drop != 0 ? range.drop : range.drop_offset - top;
    std::uint64_t s = rng() | (1ull << 63);
    if (drop <= 64) {
      // The half bit set (mostly) or clear, and below it nothing, the last
      // bit only, every bit, or any.
      const std::uint64_t half = 1ull << (drop - 1);
      const std::uint64_t below = half - 1;
      const std::uint64_t lows[] = {0, 1 & below, below, rng() & below};
      const std::uint64_t low = lows[rng() % 4];
      s = drop == 64 ? (1ull << 63) | low
                     : (s & ~(half | below)) | (rng() % 4 == 0 ? 0 : half) | low;
    }
    compare(differ, {Operand::kParts, s, top - 63, rng() % 2 == 0}, one);
  }
  // The overflow bound of the single and its neighbours in extended units.
  for (std::uint64_t delta = 0; delta < 64; ++delta) {
    for (bool negate : {false, true}) {
      compare(differ, {Operand::kParts, 0xFFFFFF8000000000 + delta, 64, negate}, one);
      compare(differ, {Operand::kParts, 0xFFFFFF8000000000 - delta, 64, negate}, one);
      compare(differ, {Operand::kParts, 0xFFFFFFFFFFFFFFFF - delta, 64, negate}, one);
    }
  }
}

// The record formula over random records, its cosine and sine as full 64-bit
// extended values.
TEST(SoftArithmeticVersusX87, ImpedanceChains) {
  Rng rng(3);
  Differ differ;
  std::uniform_real_distribution<double> angle_degrees(-400.0, 400.0);
  const float references[] = {50.0f, 75.0f, 1.0f, 3e38f, 1e-38f, -50.0f, 0.0f};
  const int rounds = 60000 * scale();
  for (int i = 0; i < rounds; ++i) {
    const float z0 = rng() % 3 == 0
                         ? std::bit_cast<float>(static_cast<std::uint32_t>(any_single(rng).value))
                         : references[rng() % std::size(references)];
    float m;
    switch (rng() % 4) {
      case 0: m = 1.0f; break;
      case 1: m = std::bit_cast<float>(static_cast<std::uint32_t>(unit_single(rng).value)); break;
      default: m = static_cast<float>(rng() % 1000) / 999.0f; break;
    }
    double radians = angle_degrees(rng) * 0.017453299835324287;
    if (rng() % 8 == 0)
      radians = std::ldexp(1.0, -static_cast<int>(rng() % 90));  // near the zero divisions
    if (rng() % 16 == 0) radians = 0;
    // A cosine and sine with 64 significant bits: the double's and 11 more.
    const auto full = [&](double v) {
      if (v == 0) return Operand{Operand::kDouble, bits_of(v)};
      int e;
      const double f = std::frexp(std::fabs(v), &e);
      const auto sig = static_cast<std::uint64_t>(std::ldexp(f, 53)) << 11 | (rng() % 2048);
      return Operand{Operand::kParts, sig, e - 64, v < 0};
    };
    const Operand c = rng() % 4 == 0 ? Operand{Operand::kDouble, bits_of(std::cos(radians))}
                                     : full(std::cos(radians));
    const Operand s = rng() % 4 == 0 ? Operand{Operand::kDouble, bits_of(std::sin(radians))}
                                     : full(std::sin(radians));
    const auto soft = impedance_outcome<S>(z0, m, make<S>(c), make<S>(s));
    const auto x87 = impedance_outcome<X>(z0, m, make<X>(c), make<X>(s));
    const auto context = [&] {
      char text[160];
      std::snprintf(text, sizeof text, "z0 %08X m %08X cos %s sin %s",
                    std::bit_cast<std::uint32_t>(z0), std::bit_cast<std::uint32_t>(m),
                    describe(c).c_str(), describe(s).c_str());
      return std::string(text);
    };
    differ.expect("R", soft.first, x87.first, context);
    differ.expect("X", soft.second, x87.second, context);
  }
}

// Number input over random significands and the whole range of exponents.
TEST(SoftArithmeticVersusX87, NumberInputChains) {
  Rng rng(5);
  Differ differ;
  const int rounds = 100000 * scale();
  for (int i = 0; i < rounds; ++i) {
    std::uint64_t digits = rng() % 10000000000000000000ull;
    const int trailing = static_cast<int>(rng() % 19);
    for (int t = 0; t < trailing; ++t) digits /= 10;
    for (int t = 0; t < trailing; ++t) digits *= 10;
    const int exponent = static_cast<int>(rng() % 661) - 346;
    const bool minus = rng() % 2 == 0;
    differ.expect("scan", attempt<S>([&] { return scan_chain<S>(digits, exponent, minus); }),
                  attempt<X>([&] { return scan_chain<X>(digits, exponent, minus); }), [&] {
                    return std::to_string(digits) + "E" + std::to_string(exponent) +
                           (minus ? " negative" : "");
                  });
  }
}
#endif  // KELVOR_HAVE_X87

}  // namespace
}  // namespace kelvor
