// The definition of scan_single_with, over an arithmetic kind (X87Arithmetic or SoftArithmetic):
// the syntax is read once, without floating point, and only the decimal value is built in the
// kind's extended format.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "errors/run_error.h"
#include "textio/number_scan.h"
#include "textio/powers_of_ten.h"

namespace kelvor {
namespace scan_detail {

inline constexpr std::size_t kWindowLength = 255;
inline constexpr int kSignificandDigits = 19;
inline constexpr int kMaxExponentValue = 32767;
// Below -346 every 19-digit significand gives zero, above 314 every one overflows; within the range
// the octal digits of the exponent pick only entries that the power tables hold.
inline constexpr int kMinDecimalExponent = -346;
inline constexpr int kMaxDecimalExponent = 314;

inline constexpr std::array<std::uint64_t, kSignificandDigits + 1> kPowersOfTen = [] {
  std::array<std::uint64_t, kSignificandDigits + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

inline bool is_leading_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Blank, tab, line feed or carriage return, in one test.
inline bool is_ignored_in_decimal(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' &&
         ((std::uint64_t{1} << ' ' | 1u << '\t' | 1u << '\n' | 1u << '\r') >> u & 1) != 0;
}
inline bool is_suffix(char c) { return c == '!' || c == '#' || c == '%' || c == '&' || c == '@'; }

// A decimal number as read: value = (negative ? -1 : 1) * significand * 10^exponent.
struct DecimalNumber {
  std::uint64_t
      significand;  // the first 19 significant digits padded to 19 digits; 0 without such a digit
  int exponent;     // limited to kMinDecimalExponent..kMaxDecimalExponent
  bool negative;
  std::size_t end;
};

// What the type suffixes of a decimal number look at.
struct DecimalShape {
  bool negative;
  bool point;
  bool exponent_letter;
  int significant_digits;  // every digit from the first non-zero one on, dropped ones included
  int fraction_digits;     // every digit after the point
  std::uint64_t significand;
};

// The number's digits as one integer (the point left out), when it has at most 19 significant
// digits.
inline bool digits_as_integer(const DecimalShape& s, std::uint64_t& integer) {
  if (s.significant_digits > kSignificandDigits) return false;
  integer = s.significand / kPowersOfTen[kSignificandDigits - s.significant_digits];
  return true;
}

// magnitude, with the sign of the number, lies in -(max + 1)..max
inline bool fits_signed(std::uint64_t magnitude, bool negative, std::uint64_t max) {
  return magnitude <= max + (negative ? 1 : 0);
}

// Raises 13 when the suffix asks for a kind of number that this one is not.
[[gnu::noinline]] inline void check_decimal_suffix(char suffix, DecimalShape s) {
  std::uint64_t integer = 0;
  bool fits = true;
  switch (suffix) {
    case '%':
      fits = !s.point && !s.exponent_letter && digits_as_integer(s, integer) &&
             fits_signed(integer, s.negative, INT16_MAX);
      break;
    case '&':
      fits = !s.point && !s.exponent_letter && digits_as_integer(s, integer) &&
             fits_signed(integer, s.negative, INT32_MAX);
      break;
    case '@': {
      // 10000 times the value is the digits times 10^(4 - decimals), an integer for at most 4
      // decimals.
      std::uint64_t scaled = 0;
      fits = !s.exponent_letter && s.fraction_digits <= 4 && digits_as_integer(s, integer) &&
             !__builtin_mul_overflow(integer, kPowersOfTen[4 - s.fraction_digits], &scaled) &&
             fits_signed(scaled, s.negative, INT64_MAX);
      break;
    }
    default:  // ! and #
      break;
  }
  if (!fits) raise_error(kTypeMismatch);
}

// Reads a decimal number starting at text[p], within text[..limit).  Raises 13 for a failing
// suffix.
[[gnu::always_inline]] inline DecimalNumber read_decimal(const char* text, std::size_t p,
                                                         std::size_t limit) {
  std::size_t end = p;  // just after the last character that belongs to the number
  bool negative = false;
  bool point = false;
  std::uint64_t significand = 0;
  int taken = 0;            // digits in significand
  int before_point = 0;     // every digit before the point
  int fraction_digits = 0;  // every digit after it
  int leading_zeros = 0;    // zeros before the first non-zero digit, on both sides of the point

  // Each loop reads one part of the syntax, passing over ignored characters, and stops with text[p]
  // the first character that does not belong to that part (or p == limit).
  const auto read_zeros = [&](int& digits) {
    for (; p < limit; ++p) {
      if (text[p] == '0') {
        ++digits;
        ++leading_zeros;
        end = p + 1;
      } else if (!is_ignored_in_decimal(text[p])) {
        break;
      }
    }
  };
  const auto read_digits = [&](int& digits) {
    for (; p < limit; ++p) {
      const unsigned digit = static_cast<unsigned char>(text[p]) - unsigned{'0'};
      if (digit < 10) {
        ++digits;
        if (taken < kSignificandDigits) {  // later digits are truncated
          significand = significand * 10 + digit;
          ++taken;
        }
        end = p + 1;
      } else if (!is_ignored_in_decimal(text[p])) {
        break;
      }
    }
  };

  while (p < limit && is_ignored_in_decimal(text[p])) ++p;
  if (p < limit && (text[p] == '+' || text[p] == '-')) {
    negative = text[p] == '-';
    end = ++p;
  }
  read_zeros(before_point);
  read_digits(before_point);
  if (p < limit && text[p] == '.') {
    point = true;
    end = ++p;
    if (taken == 0) read_zeros(fraction_digits);
    read_digits(fraction_digits);
  }

  int exponent_value = 0;
  bool exponent_letter = false;
  if (p < limit && ((text[p] | 0x20) == 'e' || (text[p] | 0x20) == 'd')) {
    exponent_letter = true;
    end = ++p;
    while (p < limit && is_ignored_in_decimal(text[p])) ++p;
    bool exponent_negative = false;
    if (p < limit && (text[p] == '+' || text[p] == '-')) {
      exponent_negative = text[p] == '-';
      end = ++p;
    }
    for (; p < limit; ++p) {
      const unsigned digit = static_cast<unsigned char>(text[p]) - unsigned{'0'};
      if (digit < 10) {
        // Every digit is read; the value stops growing at the cap.
        exponent_value = std::min(exponent_value * 10 + static_cast<int>(digit), kMaxExponentValue);
        end = p + 1;
      } else if (!is_ignored_in_decimal(text[p])) {
        break;
      }
    }
    if (exponent_negative) exponent_value = -exponent_value;
  }

  if (taken > 0) significand *= kPowersOfTen[kSignificandDigits - taken];
  if (p < limit && is_suffix(text[p])) {
    const int significant_digits = before_point + fraction_digits - leading_zeros;
    check_decimal_suffix(text[p], {negative, point, exponent_letter, significant_digits,
                                   fraction_digits, significand});
    end = p + 1;
  }

  // requires |exponent_value| <= 32767 and before_point, leading_zeros <= 255: no int overflow
  assert(exponent_value >= -32767 && exponent_value <= 32767 && before_point <= 255 &&
         leading_zeros <= 255);
  const int exponent = exponent_value + before_point - leading_zeros - kSignificandDigits;
  return {significand, std::clamp(exponent, kMinDecimalExponent, kMaxDecimalExponent), negative,
          end};
}

struct RadixNumber {
  std::int32_t value;
  std::size_t end;
};

inline unsigned radix_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  const char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return static_cast<unsigned>(lower - 'a' + 10);
  return 16;
}

// Reads a hexadecimal or octal number whose "&" is text[p - 1], within text[..limit).  Raises 13
// for a failing "%".
inline RadixNumber read_radix(const char* text, std::size_t p, std::size_t limit) {
  unsigned bits_per_digit = 3;
  if (p < limit && (text[p] | 0x20) == 'h') {
    bits_per_digit = 4;
    ++p;
  } else if (p < limit && (text[p] | 0x20) == 'o') {
    ++p;
  }  // else "&" alone: octal, and the character after it belongs to the number
  bool negative = false;
  if (p < limit && (text[p] == '+' || text[p] == '-')) {
    negative = text[p] == '-';
    ++p;
  }
  std::uint32_t magnitude = 0;
  for (; p < limit; ++p) {
    const unsigned digit = radix_digit(text[p]);
    if (digit >= (1u << bits_per_digit)) break;
    // A digit that would carry out of 32 bits ends the number.
    if ((magnitude >> (32 - bits_per_digit)) != 0) break;
    magnitude = magnitude << bits_per_digit | digit;
  }
  const std::uint32_t bits = negative ? 0u - magnitude : magnitude;

  const char suffix = p < limit ? text[p] : '\0';
  std::int32_t value = static_cast<std::int32_t>(bits);
  if (suffix != '&' && bits < 0x10000)
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  if (is_suffix(suffix)) {
    if (suffix == '%' && (value < INT16_MIN || value > INT16_MAX)) raise_error(kTypeMismatch);
    ++p;
  }
  return {value, p};
}

// c as a value of the kind's extended format, in a constant expression, so that the tables below
// are constant-initialised (no guard is tested on each conversion).  The scan tests check every
// entry against Arith::from_parts.
template <class Arith>
constexpr typename Arith::Ext extended_constant(ExtendedConstant c) {
  using Ext = typename Arith::Ext;
  if constexpr (std::is_floating_point_v<Ext>) {
    // The coprocessor's long double: the 64-bit significand converts exactly, and each halving or
    // doubling is exact, since every entry and every partial scale lies well inside the normal
    // range.
    Ext x = static_cast<Ext>(c.significand);
    for (int e = c.exponent; e < 0; ++e) x /= 2;
    for (int e = c.exponent; e > 0; --e) x *= 2;
    return x;
  } else {
    // The software kind's unpacked form: the significand with its top bit set (as every table entry
    // has) and the exponent of that top bit.
    return Ext{c.significand, static_cast<std::int32_t>(c.exponent + 63), 0u};
  }
}

// The power tables in the kind's extended format.
template <class Arith>
struct ExtendedPowers {
  std::array<typename Arith::Ext, kPowerTableSize> positive;
  std::array<typename Arith::Ext, kPowerTableSize> negative;
};

template <class Arith, std::size_t... I>
constexpr ExtendedPowers<Arith> make_extended_powers(std::index_sequence<I...>) {
  return {{extended_constant<Arith>(kPositivePowersOfTen[I])...},
          {extended_constant<Arith>(kNegativePowersOfTen[I])...}};
}

template <class Arith>
inline constexpr ExtendedPowers<Arith> kExtendedPowers =
    make_extended_powers<Arith>(std::make_index_sequence<kPowerTableSize>{});

// The significand of a decimal value times 10^exponent: one rounded product per octal digit
// of |exponent| (units, eights, then sixty-fours).  kWithSixtyFours false is for a caller that
// knows |exponent| < 64.
// requires significand < 10^19, |exponent| <= 346: the sixty-fours digit is at most 5,
// and every product lies within the extended range
template <class Arith, bool kWithSixtyFours = true>
[[gnu::always_inline]] inline typename Arith::Ext scale_by_power_of_ten(std::uint64_t significand,
                                                                        int exponent) {
  assert(significand < 10000000000000000000u && exponent >= -346 && exponent <= 346);
  const auto& table =
      exponent < 0 ? kExtendedPowers<Arith>.negative : kExtendedPowers<Arith>.positive;
  const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  // Below 10^19 the significand is exact in the extended format.
  typename Arith::Ext x = Arith::from_u64(significand);
  // The products in this order, each rounded to the extended format: their roundings are part of
  // the value.
  if (const unsigned units = magnitude & 7; units != 0)
    x = Arith::mul(x, table[kUnitsBase + units - 1]);
  if (const unsigned eights = (magnitude >> 3) & 7; eights != 0) {
    x = Arith::mul(x, table[kEightsBase + eights - 1]);
  }
  if constexpr (kWithSixtyFours) {
    if (const unsigned sixty_fours = magnitude >> 6; sixty_fours != 0) {
      x = Arith::mul(x, table[kSixtyFoursBase + sixty_fours - 1]);
    }
  }
  return x;
}

// Round to double (gradual underflow), then apply the sign, so that a tiny negative value is
// -0; then round to single, error 6 beyond the largest single.
// requires |x| below the largest double
template <class Arith>
[[gnu::always_inline]] inline float finish_decimal(typename Arith::Ext x, bool negative) {
  double v = Arith::to_double(x);
  if (negative) v = -v;
  return Arith::to_single(Arith::from_double(v));
}

// requires d.significand != 0
template <class Arith>
[[gnu::always_inline]] inline float decimal_to_single(const DecimalNumber& d) {
  assert(d.significand != 0);
  const typename Arith::Ext x = scale_by_power_of_ten<Arith>(d.significand, d.exponent);
  // Beyond the double range: overflow.
  if (Arith::magnitude_at_least(x, Arith::from_double(DBL_MAX))) raise_error(kOverflow);
  return finish_decimal<Arith>(x, d.negative);
}

// The index of the first character that is not a leading blank, tab or line feed.
inline std::size_t skip_leading_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_leading_space(text[begin])) ++begin;
  return begin;
}

// Every text: a radix or a decimal number of any form, or none.
// requires begin == skip_leading_space(text)
template <class Arith>
ScanResult scan_general(std::string_view text, std::size_t begin) {
  assert(begin == skip_leading_space(text));
  const std::size_t limit = begin + std::min(text.size() - begin, kWindowLength);

  if (begin < limit && text[begin] == '&') {
    const RadixNumber r = read_radix(text.data(), begin + 1, limit);
    return {Arith::to_single(Arith::from_i32(r.value)), r.end};
  }
  const DecimalNumber d = read_decimal(text.data(), begin, limit);
  // A number without a non-zero digit is +0, whatever its sign and exponent.
  if (d.significand == 0) return {0.0f, d.end};
  return {decimal_to_single<Arith>(d), d.end};
}

// Short plain numbers by one division in double.  N below 10^8 with f <= 8 digits after the point
// is N / 10^f, both exact in double, so the division rounds the value itself to double, once.  The
// products of scale_by_power_of_ten, rounded to double, are not always that double (from 5 digits
// after the point on they are now and then one unit away), but for none of these N and f does the
// store to a single tell them apart: number_scan_exhaustive.cpp checks every N and f in both kinds.
// The sign then rounds alike, and the single cannot overflow. Where double operations round their
// operands' exact result once (not on an x87 that keeps more bits).
inline constexpr bool kDirectDivision = FLT_EVAL_METHOD == 0;
inline constexpr std::uint64_t kDirectIntegerBound = 100000000;
inline constexpr int kDirectFractionDigits = 8;
inline constexpr std::array<double, kDirectFractionDigits + 1> kExactPowersOfTen = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// requires integer < kDirectIntegerBound, 0 <= fraction_digits <= kDirectFractionDigits
inline double direct_quotient(std::uint64_t integer, int fraction_digits) {
  assert(integer < kDirectIntegerBound && fraction_digits >= 0 &&
         fraction_digits <= kDirectFractionDigits);
  return static_cast<double>(static_cast<std::int64_t>(integer)) /
         kExactPowersOfTen[static_cast<std::size_t>(fraction_digits)];
}

// The same single by a product: N times the double nearest 10^-f, rounded to double, is at most a
// unit or so from the quotient's double, and for none of these N and f does the store to a single
// tell the two apart (a value of N / 10^f either is a midpoint between two singles or lies farther
// from every one than that).  number_scan_exhaustive.cpp checks every N and f in both kinds,
// against the quotient and against the products of the general reading.  A multiplication where the
// division would wait several times as long.
inline constexpr std::array<double, kDirectFractionDigits + 1> kNearestNegativePowersOfTen = {
    1e-0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};

// requires integer < kDirectIntegerBound, 0 <= fraction_digits <= kDirectFractionDigits
inline double direct_product(std::uint64_t integer, int fraction_digits) {
  assert(integer < kDirectIntegerBound && fraction_digits >= 0 &&
         fraction_digits <= kDirectFractionDigits);
  return static_cast<double>(static_cast<std::int64_t>(integer)) *
         kNearestNegativePowersOfTen[static_cast<std::size_t>(fraction_digits)];
}

// The longest text that the plain path takes: a sign, 19 digits and a point.
inline constexpr std::size_t kPlainMaxLength = 1 + kSignificandDigits + 1;

// The plain path: the shape of every field of a normal table, [+|-]digits[.digits] with at most 19
// digits and nothing after it, the text's start (from begin) to its end being the number.  Gives
// the same bits and end as scan_general, or false (and nothing) for any other text.
// requires begin == skip_leading_space(text)
//
// Such a number has no exponent letter, no suffix and nothing ignored, so every digit is taken into
// the significand and the decimal exponent is E = before_point - leading_zeros - 19 with no
// clamp needed:
//   E <= 0, because before_point - leading_zeros <= digits - leading_zeros <= 19;
//   E >= -37, because a non-zero number has at most 18 leading zeros and before_point >= 0.
// Therefore only the negative table's units and eights are used, and the test against the double
// range cannot fire: the significand is below 10^19 < 2^64, each factor 10^-p is below 1, and a
// product below 2^64 rounds to at most 2^64 (a value of the extended format), so |x| <= 2^64, far
// below the largest double. The store to a single cannot overflow either; Arith::to_single still
// tests it.
template <class Arith>
[[gnu::always_inline]] inline bool scan_plain(std::string_view text, std::size_t begin,
                                              ScanResult& result) {
  if (text.size() - begin > kPlainMaxLength) return false;
  const char* p = text.data() + begin;
  const char* const end = text.data() + text.size();
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // Step 1: The digits as one integer, the place of the point, and the leading zeros (the digits
  //    read while the integer is still 0; counted here, beside the integer, rather than from it
  //    afterwards, which would lengthen the chain of dependent steps).  At most 20 characters
  //    remain, so more than 19 digits can only be 20 without a point; the integer may wrap then,
  //    and the text is refused below.
  const char* const first = p;
  const char* point = nullptr;
  std::uint64_t integer = 0;
  int leading_zeros = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit < 10) {
      integer = integer * 10 + digit;
      leading_zeros += integer == 0 ? 1 : 0;
    } else if (*p == '.' && point == nullptr) {
      point = p;
    } else {
      return false;
    }
  }
  const int digits = static_cast<int>(end - first) - (point != nullptr ? 1 : 0);
  if (digits > kSignificandDigits) return false;
  // Step 2: No non-zero digit (or no digit at all): +0, and every character belongs to the number.
  if (integer == 0) {
    result = {0.0f, text.size()};
    return true;
  }
  const int before_point = point != nullptr ? static_cast<int>(point - first) : digits;
  // Step 3: A short number: the single of one division in double (see direct_quotient), made by
  //    one product (direct_product).
  if constexpr (kDirectDivision) {
    if (const int fraction_digits = digits - before_point;
        integer < kDirectIntegerBound && fraction_digits <= kDirectFractionDigits) {
      const double quotient = direct_product(integer, fraction_digits);
      result = {static_cast<float>(negative ? -quotient : quotient), text.size()};
      return true;
    }
  }
  // Step 4: The significand padded to 19 digits, and E as shown above.
  const int significant = digits - leading_zeros;
  const std::uint64_t significand =
      integer * kPowersOfTen[static_cast<std::size_t>(kSignificandDigits - significant)];
  const int exponent = before_point - leading_zeros - kSignificandDigits;
  result = {
      finish_decimal<Arith>(scale_by_power_of_ten<Arith, false>(significand, exponent), negative),
      text.size()};
  return true;
}

// The short plain path: a text of at most 8 bytes of the plain shape, [+|-]digits[.digits] from its
// first byte to its last, read as one 64-bit word.  It has at most 8 digits and at most 7 after the
// point, so scan_plain would take it by its one division in double (Step 3), or give +0 when no
// digit is non-zero; this gives the same by the same division.  False, and nothing, for any other
// text (a leading blank, no digit at all, a second point, any other byte), which goes the way it
// went before.  Needs a little-endian word; elsewhere, and where kDirectDivision is false, it is
// never taken.
inline constexpr std::size_t kShortMaxLength = 8;
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr std::uint64_t kZeroDigits = kEveryByte * '0';
inline constexpr std::uint64_t kHighNibbles = kEveryByte * 0xf0;

// The masks of the low 0 to 8 bytes of a word.
inline constexpr std::array<std::uint64_t, 9> kLowBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t i = 1; i < masks.size(); ++i) masks[i] = masks[i - 1] << 8 | 0xff;
  return masks;
}();

// The n bytes of p (1 <= n <= 8) as a word, byte i in bits 8i to 8i + 7, the bytes above them 0.
// Reads no byte outside p[0..n): two 4-byte loads that overlap, or three single bytes.
[[gnu::always_inline]] inline std::uint64_t load_short(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return low | std::uint64_t{high} << (8 * (n - 4));  // the bytes in both halves are the same
  }
  const auto byte = [p](std::size_t i) {
    return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  };
  return byte(0) | byte(n >> 1) | byte(n - 1);
}

// With kWholeWord the 8 bytes from the text's start are loaded at once and those after it masked
// away, which needs them readable: the text lies in a channel buffer (kTextReadSlack).
template <bool kWholeWord = false>
[[gnu::always_inline]] inline bool scan_short(std::string_view text, ScanResult& result) {
  if constexpr (!kDirectDivision || std::endian::native != std::endian::little) {
    return false;
  } else {
    const std::size_t n = text.size();
    if (n - 1 >= kShortMaxLength) return false;  // 1 to 8 bytes
    std::uint64_t w;
    if constexpr (kWholeWord) {
      std::memcpy(&w, text.data(), 8);
      w &= kLowBytes[n];
    } else {
      w = load_short(text.data(), n);
    }
    // Step 1: A sign in byte 0 is shifted out; m bytes remain, the bytes above them 0.
    const unsigned first = static_cast<unsigned>(w & 0xff);
    const bool negative = first == '-';
    const unsigned sign = negative || first == '+' ? 1 : 0;
    w >>= 8 * sign;
    std::size_t m = n - sign;
    // Step 2: The first point, found as the lowest zero byte of w ^ "........" (the lowest byte
    //    that the borrow test marks is always a zero byte), is taken out: the bytes above it move
    //    down one.  A 0 byte above the m is no point.  A second point stays and fails Step 3.
    const std::uint64_t t = w ^ (kEveryByte * '.');
    const std::uint64_t points = (t - kEveryByte) & ~t & (kEveryByte * 0x80);
    std::size_t fraction_digits = 0;
    if (points != 0) {
      const std::size_t at = static_cast<std::size_t>(std::countr_zero(points)) >> 3;
      const std::uint64_t below = kLowBytes[at];
      w = (w & below) | ((w >> 8) & ~below);
      --m;
      fraction_digits = m - at;
    }
    if (m == 0) return false;  // no digit
    // Step 3: Every one of the m bytes a digit: with "0" in the bytes above them, every byte and
    //    every byte plus 6 have the high nibble 3 (a byte that does not has no carry into the next
    //    byte that could hide it, since it fails by its own high nibble).
    const std::uint64_t padded = w | (kZeroDigits & ~kLowBytes[m]);
    if (((padded & kHighNibbles) | (((padded + kEveryByte * 6) & kHighNibbles) >> 4)) !=
        kEveryByte * 0x33)
      return false;
    // Step 4: The digits as an integer: shifted up to the top of the word, first digit lowest, with
    //    zeros below them, then pairs, fours and eights of digits joined by multiplications.
    std::uint64_t v = padded << (8 * (kShortMaxLength - m));
    v = ((v & (kEveryByte * 0x0f)) * (10 * 256 + 1)) >> 8;
    v = ((v & 0x00ff00ff00ff00ffu) * (100 * 65536 + 1)) >> 16;
    const std::uint64_t integer =
        ((v & 0x0000ffff0000ffffu) * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
    // Step 5: As scan_plain's Steps 2 and 3.
    if (integer == 0) {
      result = {0.0f, n};
    } else {
      const double quotient = direct_product(integer, static_cast<int>(fraction_digits));
      result = {static_cast<float>(negative ? -quotient : quotient), n};
    }
    return true;
  }
}

}  // namespace scan_detail

namespace scan_detail {
// Every text that scan_short does not take.
template <class Arith>
ScanResult scan_beyond_short(std::string_view text) {
  const std::size_t begin = skip_leading_space(text);
  ScanResult result;
  if (scan_plain<Arith>(text, begin, result)) return result;
  return scan_general<Arith>(text, begin);
}
}  // namespace scan_detail

template <class Arith>
ScanResult scan_single_with(std::string_view text) {
  ScanResult result;
  if (scan_detail::scan_short(text, result)) return result;
  return scan_detail::scan_beyond_short<Arith>(text);
}

}  // namespace kelvor
