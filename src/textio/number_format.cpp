#include "textio/number_format.h"

#include "textio/record_syntax.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelvor {

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr u128 power_of_five(int j) {
  u128 power = 1;
  for (int i = 0; i < j; ++i) power *= 5;
  return power;
}

// A magnitude m * 2^q is first brought to 2^23 <= m < 2^24 (a subnormal by shifting m up and q
// down), so that 10^e <= 2^(q+23) <= |v| < 2^(q+24) < 2 * 10^(e+1) for e = decimal_exponent(q): the
// first digit stands for 10^e or 10^(e+1).  The seven digits rounded half up on the eighth are then
// d = floor(|v| / 10^j + 1/2) for j = e - 6 while that is below 10^7, and for j = e - 5 above
// (where the first j would carry to 10^7); so each q has a threshold on m and two factors with
//   d == floor((m * factor + 2^62) / 2^63) == floor(m * 2^q / 10^j + 1/2)      10^6 <= d < 10^7,
// and the digits of d stand for d * 10^j, with j + 7 digits before the decimal point.  The
// threshold is the least m whose first factor gives 10^7.  Beyond it |v| / 10^(e-5) >= 10^6 - 1/20,
// so the second factor gives at least 10^6, and |v| < 2 * 10^(e+1) keeps it below 2 * 10^6.
//
// factor = ceil(2^(63 + q) / 10^j) < 2^64 exceeds the exact 2^(63 + q) / 10^j by less than 1 (not
// at all when j <= 0 and it fits), so m * factor / 2^63 exceeds |v| / 10^j by less than m / 2^63 <
// 2^-39.  The fractions of |v| / 10^j + 1/2 = m * 2^(q-j) / 5^j + 1/2 are multiples of 1 / (2 B), B
// = 2^max(j - q, 0) * 5^max(j, 0); where 2 B <= 2^39 (about half the factors) none lies within
// 2^-39 below an integer, and the excess cannot change the floor.  For the others no single comes
// that close either: the exhaustive test (number_format_exhaustive, every finite single against the
// exact model) is the proof, and must be run after any change to the factors or to the shift.
constexpr int kMinQ = -172;
constexpr int kMaxQ = 104;
constexpr int kFactorShift = 63;

// floor(b * log10 2) == (b * 78913) >> 18 for -149 <= b <= 127; b = q + 23.
constexpr int decimal_exponent(int q) { return ((q + 23) * 78913) >> 18; }

// ceil(2^(63 + q) / 10^j), or 0 when it does not fit in 64 bits: ceil(n * 2^shift / divisor) with
// n = 5^-j, divisor = 2^-shift for j < 0, or n = 1, divisor = 5^j for j >= 0, by long division one
// bit at a time.  All of it stays below 2^128 for -52 <= j <= 34 and -172 <= q <= 104.
constexpr std::uint64_t factor_of(int q, int j) {
  int shift = kFactorShift + q - j;
  const u128 n = j < 0 ? power_of_five(-j) : 1;
  const u128 divisor = (j < 0 ? 1 : power_of_five(j)) << (shift < 0 ? -shift : 0);
  if (shift < 0) shift = 0;
  u128 quotient = n / divisor;
  u128 remainder = n % divisor;
  for (int i = 0; i < shift; ++i) {
    quotient <<= 1;
    remainder <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  const u128 f = quotient + (remainder != 0 ? 1 : 0);
  return f >> 64 != 0 ? 0 : static_cast<std::uint64_t>(f);
}

// floor((m * factor + 2^62) / 2^63), which is below 2^25 for m < 2^24: the high word of 2 m *
// factor plus the top bit of its low word.
constexpr std::uint32_t rounded(std::uint32_t m, std::uint64_t factor) {
  const u128 product = u128{m << 1} * factor;
  return static_cast<std::uint32_t>(product >> 64) +
         static_cast<std::uint32_t>(static_cast<std::uint64_t>(product) >> 63);
}

// For each q: the factors for j = e - 6 and j = e - 5, the threshold, and e + 1.
struct Row {
  std::uint64_t factors[2];
  std::uint32_t threshold;
  std::int32_t point;
};

constexpr std::array<Row, kMaxQ - kMinQ + 1> kRows = [] {
  std::array<Row, kMaxQ - kMinQ + 1> rows{};
  for (int q = kMinQ; q <= kMaxQ; ++q) {
    Row& r = rows[q - kMinQ];
    const int e = decimal_exponent(q);
    r.factors[0] = factor_of(q, e - 6);
    r.factors[1] = factor_of(q, e - 5);
    r.point = e + 1;
    // The least m in 2^23 to 2^24 for which the first factor carries; 2^24 when none does.
    std::uint32_t low = 1u << 23, high = 1u << 24;
    while (low < high) {
      const std::uint32_t mid = low + (high - low) / 2;
      if (rounded(mid, r.factors[0]) >= 10000000) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    r.threshold = low;
  }
  return rows;
}();

// The range of d at both ends of both factors, for every row.
constexpr bool rows_are_sound() {
  for (const Row& r : kRows) {
    for (int upper = 0; upper < 2; ++upper) {
      const std::uint64_t f = r.factors[upper];
      if (f == 0) return false;
      const std::uint32_t first = upper == 0 ? 1u << 23 : r.threshold;
      const std::uint32_t last = upper == 0 ? r.threshold - 1 : (1u << 24) - 1;
      if (first > last) continue;  // the factor is never used
      if (rounded(first, f) < 1000000 || rounded(last, f) >= 10000000) return false;
    }
  }
  return true;
}
static_assert(rows_are_sound());

// A text of up to 16 bytes is put together in integers, byte i of the text in bits 8i to 8i + 7, so
// that the pieces are joined by shifts in registers.
constexpr std::uint64_t kZeros = 0x3030303030303030u;

// The masks of the low 0 to 8 bytes of a word.
constexpr std::array<std::uint64_t, 9> kLowBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (int i = 1; i <= 8; ++i) masks[i] = masks[i - 1] << 8 | 0xff;
  return masks;
}();

// "E-45" to "E+39", the exponent x = p - 1 of the exponent form for p digits before the point.
constexpr int kMinPoint = decimal_exponent(kMinQ) + 1;
constexpr int kMaxPoint = decimal_exponent(kMaxQ) + 2;
constexpr std::array<std::uint32_t, kMaxPoint - kMinPoint + 1> kExponentTexts = [] {
  std::array<std::uint32_t, kMaxPoint - kMinPoint + 1> texts{};
  for (int p = kMinPoint; p <= kMaxPoint; ++p) {
    const int x = p - 1;
    const unsigned magnitude = static_cast<unsigned>(x < 0 ? -x : x);
    texts[p - kMinPoint] = 'E' | static_cast<std::uint32_t>(x < 0 ? '-' : '+') << 8 |
                           (std::uint32_t{'0'} + magnitude / 10) << 16 |
                           (std::uint32_t{'0'} + magnitude % 10) << 24;
  }
  return texts;
}();

// The seven digits of a value |v| = m * 2^q with 2^23 <= m < 2^24, kMinQ <= q <= kMaxQ, rounded
// half up on the eighth: as values 0 to 9 in bytes 1 to 7 of `values` (byte 0 being 0, the first
// digit in byte 1), how many of them there are without the trailing zeros, and how many digits
// stand before the decimal point.
struct Digits {
  std::uint64_t values;
  int count;  // at least one
  int point;
};

[[gnu::always_inline]] inline Digits digits_of(std::uint32_t m, int q) {
  // Step 1: The seven digits d rounded half up on the eighth, 10^6 <= d < 10^7, and the count of
  // digits before the decimal point.
  const Row& row = kRows[static_cast<std::size_t>(q - kMinQ)];
  const bool upper = m >= row.threshold;
  const std::uint32_t d = rounded(m, row.factors[upper ? 1 : 0]);
  const int point = row.point + (upper ? 1 : 0);
  assert(d >= 1000000 && d < 10000000);

  // Step 2: The digits of d as values 0 to 9 in bytes 1 to 7, byte 0 being 0 (eight digits of d <
  //    10^8, the first most significant): d splits into 10^4 halves in 32-bit lanes, each half into
  //    10^2 pairs in 16-bit lanes, each pair into digits.  x * 10486 >> 20 == x / 100 for x < 10^4,
  //    x * 103 >> 10 == x / 10 for x < 100, and no lane overflows into the next.
  const std::uint64_t above = (std::uint64_t{d} * 109951163) >> 40;  // d / 10^4 for d < 10^7
  const std::uint64_t halves = above | (d - 10000 * above) << 32;
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007f0000007fu;
  // hundreds | rest << 16
  const std::uint64_t pairs = (halves << 16) - hundreds * (100 * 65536 - 1);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
  const std::uint64_t values = (pairs << 8) - tens * (10 * 256 - 1);  // tens | rest << 8

  // Step 3: The last digit that is not 0 is in the highest byte that is not 0; byte 1, the first
  // digit, never is.
  const int count = (63 ^ __builtin_clzll(values)) >> 3;
  return {values, count, point};
}

// The fixed form holds the number when there are no more than seven digits before the point and
// seven places after it.
[[gnu::always_inline]] inline bool fixed_form_holds(const Digits& d) {
  return static_cast<unsigned>(d.point - d.count + 7) <= static_cast<unsigned>(14 - d.count);
}

}  // namespace

namespace {
// kNormal(bits, m, q) for a normal value |v| = m * 2^q, 2^23 <= m < 2^24; kSpecial(bits) for the
// others.
template <auto kNormal, auto kSpecial>
[[gnu::always_inline]] inline auto by_kind(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased_exponent = (bits >> 23) & 0xff;
  // Biased exponents 0 (zero, subnormals) and 255 take one test.
  if (biased_exponent - 1 >= 0xfe) [[unlikely]]
    return kSpecial(bits);
  return kNormal(bits, (bits & 0x7fffff) | 0x800000u, static_cast<int>(biased_exponent) - 150);
}
}  // namespace

namespace {

// The pieces of the text of a value |v| = m * 2^q with 2^23 <= m < 2^24, kMinQ <= q <= kMaxQ;
// `bits` gives the sign.
[[gnu::always_inline]] inline NumberPieces normal_pieces(std::uint32_t bits, std::uint32_t m,
                                                         int q) {
  const Digits digits = digits_of(m, q);
  const std::uint32_t minus = bits >> 31;
  // Step 4: The fixed form, when there are no more than seven digits before the point and seven
  //    places after it: the digits with -point zeros before them (point < 0) and a decimal point
  //    put in at `at`.  A point at or past the last digit is cut off with what follows, which
  //    leaves the zeros before the point.
  if (fixed_form_holds(digits)) {
    const int lead = digits.point < 0 ? -digits.point : 0;
    const int at = digits.point + lead;
    const int size = at >= digits.count ? at : digits.count + 1 + lead;
    const std::uint64_t field = (digits.values >> 8 << (8 * lead)) | kZeros;
    const std::uint64_t before = kLowBytes[static_cast<std::size_t>(at)];
    const std::uint64_t pointed =
        (field & before) | std::uint64_t{'.'} << (8 * at) | (field & ~before) << 8;
    return {pointed, 0, minus, static_cast<std::uint32_t>(size), 0};
  }
  // Step 5: The exponent form d.ddddddE+xx, the point left out after a single digit.
  const std::uint64_t field = (digits.values >> 8) | kZeros;
  const std::uint64_t pointed =
      (field & 0xff) | std::uint64_t{'.'} << 8 | (field & ~std::uint64_t{0xff}) << 8;
  const int size = digits.count > 1 ? digits.count + 1 : 1;
  return {pointed, kExponentTexts[static_cast<std::size_t>(digits.point - kMinPoint)], minus,
          static_cast<std::uint32_t>(size), 4};
}

// Zero, an infinity, a NaN, a subnormal: kept out of line, so that the common path holds one test
// for all.  Zero of either sign has no leading digit and no minus; an infinity keeps its sign, a
// NaN has none.
[[gnu::noinline, gnu::cold]] NumberPieces special_pieces(std::uint32_t bits) {
  const std::uint32_t fraction = bits & 0x7fffff;
  if ((bits >> 23 & 0xff) == 0xff) {
    if (fraction != 0) return {0x4e614e, 0, 0, 3, 0};  // "NaN"
    return {0x666e49, 0, bits >> 31, 3, 0};            // "Inf", "-Inf"
  }
  if (fraction == 0) return {'0', 0, 0, 1, 0};
  const int shift = std::countl_zero(fraction) - 8;
  return normal_pieces(bits, fraction << shift, -149 - shift);
}

[[gnu::always_inline]] inline NumberPieces pieces_of(float value) {
  return by_kind<normal_pieces, special_pieces>(value);
}

}  // namespace

NumberPieces number_pieces(float value) { return pieces_of(value); }

// The pieces of the three texts are made first, so that the work of each can overlap that of the
// others, then stored, each with the separator or the record end after it.
std::size_t number_record_line(float a, float b, float c, char* out) {
  const NumberPieces first = pieces_of(a);
  const NumberPieces second = pieces_of(b);
  const NumberPieces third = pieces_of(c);
  std::size_t n = put_number_pieces(first, out);
  out[n++] = kFieldSeparator;
  n += put_number_pieces(second, out + n);
  out[n++] = kFieldSeparator;
  n += put_number_pieces(third, out + n);
  std::memcpy(out + n, kRecordEnd.data(), kRecordEnd.size());
  return n + kRecordEnd.size();
}

}  // namespace kelvor
