#include "textio/number_format.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

namespace kelvor {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr int bit_width(u128 x) {
  int width = 0;
  for (; x != 0; x >>= 1) ++width;
  return width;
}

constexpr u128 power_of_five(int j) {
  u128 power = 1;
  for (int i = 0; i < j; ++i) power *= 5;
  return power;
}

// A magnitude m * 2^q is first brought to 2^23 <= m < 2^24 (a subnormal by shifting m up and q down), so that
// q alone fixes 2^(q+23) <= |v| < 2^(q+24) and so the decimal scale 10^k of the first eight digits.  For each
// q from -172 to 104 the table holds k = floor((q + 23) * log10 2) - 7 and a factor with
//   floor(m * factor / 2^121) == N == floor(m * 2^q / 10^k)        for every 2^23 <= m < 2^24.
// From 10^(k+7) <= 2^(q+23) <= |v| < 2^(q+24) <= 2 * 10^(k+8), N has eight or nine digits.
//
// k <= 0: factor = 5^-k * 2^(121 + q - k) is an integer, and the product is exact.
// k > 0:  factor = ceil(2^(121 + q - k) / 5^k) = (2^(121 + q - k) + r) / 5^k with 0 <= r < 5^k, and q >= k.
//         Then m * factor / 2^121 = x / 5^k + m * r / (5^k * 2^121) for the integer x = m * 2^(q-k); the
//         excess is below 1 / 5^k because m * r < 2^24 * 5^31 < 2^121, and x / 5^k lies at least 1 / 5^k
//         below the next integer, so the floor is that of x / 5^k.
// In both cases factor = 2^121 * 2^q / 10^k (rounded up) < 2^121 * 10^9 / 2^23 < 2^128.
constexpr int kMinQ = -172;
constexpr int kMaxQ = 104;
constexpr int kFactorShift = 121;

struct Scale {
  u128 factor;
  int k;
};

constexpr Scale scale_of(int q) {
  // floor(b * log10 2) == (b * 78913) >> 18 for -172 <= b <= 127.
  const int k = (((q + 23) * 78913) >> 18) - 7;
  if (k <= 0) return {power_of_five(-k) << (kFactorShift + q - k), k};
  // Long division of 2^(121 + q - k) by 5^k, one bit at a time: the remainder stays below 5^k < 2^72.
  const u128 divisor = power_of_five(k);
  u128 quotient = 0;
  u128 remainder = 1;
  for (int i = 0; i < kFactorShift + q - k; ++i) {
    quotient <<= 1;
    remainder <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return {quotient + (remainder != 0 ? 1 : 0), k};
}

constexpr std::array<Scale, kMaxQ - kMinQ + 1> kScales = [] {
  std::array<Scale, kMaxQ - kMinQ + 1> scales{};
  for (int q = kMinQ; q <= kMaxQ; ++q) scales[q - kMinQ] = scale_of(q);
  return scales;
}();

// The preconditions of the comment above, for every entry.
constexpr bool scales_are_sound() {
  for (int q = kMinQ; q <= kMaxQ; ++q) {
    const Scale& s = kScales[q - kMinQ];
    if (s.k <= 0 && kFactorShift + q - s.k < 0) return false;  // the exact factor is an integer
    if (s.k > 0 && (q < s.k || bit_width(power_of_five(s.k)) > 97)) return false;  // x integer, m * r < 2^121
    if (bit_width(s.factor) > 127) return false;                                   // m * factor < 2^151
  }
  return true;
}
static_assert(scales_are_sound());
static_assert(kScales[0].k == -52 && kScales[kMaxQ - kMinQ].k == 31);

// floor(m * factor / 2^121), which is below 2^30.
inline std::uint32_t scaled(std::uint32_t m, u128 factor) {
  const u128 low = u128{m} * static_cast<std::uint64_t>(factor);
  const u128 high = u128{m} * static_cast<std::uint64_t>(factor >> 64);  // m * factor = high * 2^64 + low
  return static_cast<std::uint32_t>((high + (low >> 64)) >> (kFactorShift - 64));
}

// A text of up to 16 bytes is put together in an integer, byte i of the text in bits 8i to 8i + 7, so that
// the pieces are joined by shifts in registers.
constexpr std::uint64_t kZeros = 0x3030303030303030u;

// The mask of the low `bytes` bytes; requires 0 <= bytes <= 7.
constexpr std::uint64_t low_bytes(int bytes) { return (std::uint64_t{1} << (8 * bytes)) - 1; }

number_format_detail::TextWords words_of(u128 text, int size) {
  return {static_cast<std::uint64_t>(text),
          (static_cast<std::uint64_t>(text >> 64) & low_bytes(6)) | static_cast<std::uint64_t>(size) << 48};
}

}  // namespace

number_format_detail::TextWords number_format_detail::format_single_words(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xff);
  const std::uint32_t fraction = bits & 0x7fffff;

  // 1. Zero of either sign, which has no leading digit.  An infinity or a NaN, which the program never
  //    stores, gets a short text.
  if ((bits & 0x7fffffff) == 0) return words_of(0x3020, 2);  // " 0"
  if (biased_exponent == 0xff) {
    if (fraction != 0) return words_of(0x4e614e20, 4);       // " NaN"
    return words_of(negative ? 0x666e492d : 0x666e4920, 4);  // "-Inf", " Inf"
  }

  // 2. |v| = m * 2^q with 2^23 <= m < 2^24.
  std::uint32_t m = fraction | 0x800000u;
  int q = biased_exponent - 150;
  if (biased_exponent == 0) {
    const int shift = std::countl_zero(fraction) - 8;
    m = fraction << shift;
    q = -149 - shift;
  }

  // 3. N = floor(|v| / 10^k), eight or nine digits.
  const Scale& scale = kScales[static_cast<std::size_t>(q - kMinQ)];
  const std::uint32_t n = scaled(m, scale.factor);
  assert(n >= 10000000 && n < 1000000000);

  // 4. Seven digits rounded half up on the eighth.  With the first eight digits of N (floor(N / 10) of
  //    nine: a floor of a floor is the floor of the quotient), r = eight digits + 5 holds the rounded digits
  //    d = floor(r / 10).  Seven nines carry into an eighth digit: r reaches 10^8 and stands for 10^7 one
  //    place higher.  point counts the digits before the decimal point.
  const bool nine_digits = n >= 100000000;
  std::uint32_t r = (nine_digits ? n / 10 : n) + 5;
  int point = scale.k + 8 + (nine_digits ? 1 : 0);
  const bool carry = r >= 100000000;
  r = carry ? 10000000 : r;
  point += carry ? 1 : 0;

  // 5. The seven digits of d as values 0 to 9 in bytes 1 to 7, byte 0 being 0: the quotients of r by
  //    10^7, 10^5, 10^3 and 10 (d / 10^6, d / 10^4, ..., taken side by side) give the pairs of digits in
  //    16-bit lanes, which split into tens and units by x * 103 >> 10 == x / 10 for x < 179.
  const std::uint32_t q6 = r / 10000000;
  const std::uint32_t q4 = r / 100000;
  const std::uint32_t q2 = r / 1000;
  const std::uint32_t q0 = r / 10;
  const std::uint64_t pairs = q6 | std::uint64_t{q4 - 100 * q6} << 16 | std::uint64_t{q2 - 100 * q4} << 32 |
                              std::uint64_t{q0 - 100 * q2} << 48;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
  const std::uint64_t values = tens | (pairs - 10 * tens) << 8;
  // The last digit that is not 0 is in the highest byte that is not 0; byte 1, the first digit, is never 0.
  const int count = (std::bit_width(values | 1) - 1) >> 3;  // 1 to 7
  const std::uint64_t digits = ((values | kZeros) >> 8) & low_bytes(count);
  const int exponent = point - count;  // |v| rounded == digits * 10^exponent

  // 6. Both forms are a digit field with a decimal point put in at position `at` when `with_point`,
  //    followed in the exponent form by the exponent.  The field of the fixed form is the digits with `lead`
  //    zeros before them (point < 0) or `trail` zeros after them (point > count); it has at most seven
  //    characters, as there are at most seven digits before the point and seven places after it.  The parts
  //    of both forms are computed and the form picks among them, rather than branching on the three
  //    fixed-form cases.
  const bool fixed = exponent >= -7 && point <= 7;
  const int lead = fixed && point < 0 ? -point : 0;
  const int trail = fixed && exponent > 0 ? exponent : 0;
  const int at = fixed ? (point > 0 ? point : 0) : 1;
  const bool with_point = fixed ? point < count : count > 1;
  const int field_size = lead + count + trail;
  const std::uint64_t field = digits << (8 * lead) | (kZeros & low_bytes(lead)) |
                              (kZeros & low_bytes(field_size) & ~low_bytes(lead + count));
  const std::uint64_t pointed =
      (field & low_bytes(at)) | std::uint64_t{'.'} << (8 * at) | (field & ~low_bytes(at)) << 8;
  const int number_size = field_size + (with_point ? 1 : 0);

  // 7. The exponent x = point - 1 of the exponent form is never 0 and lies in -45 to +38.
  const int x = point - 1;
  const unsigned magnitude = static_cast<unsigned>(x < 0 ? -x : x);
  const std::uint64_t exponent_text =
      std::uint64_t{'E'} | static_cast<std::uint64_t>(x < 0 ? '-' : '+') << 8 |
      std::uint64_t{'0' + magnitude / 10} << 16 | std::uint64_t{'0' + magnitude % 10} << 24;

  // 8. The sign character, the number, the exponent.
  const u128 text = static_cast<unsigned char>(negative ? '-' : ' ') |
                    u128{with_point ? pointed : field} << 8 |
                    u128{fixed ? 0 : exponent_text} << (8 * number_size + 8);
  return words_of(text, 1 + number_size + (fixed ? 0 : 4));
}

}  // namespace kelvor
