#include "gamtool/exact_impedance.h"

#include <charconv>
#include <cmath>
#include <string>

namespace gamtool {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text as a decimal for from_chars: E for D, the sign and the type
// suffix taken apart.  False where it is no plain decimal.
bool plain_decimal(std::string_view text, bool& negative, std::string& digits) {
  std::size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t mantissa_digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      ++mantissa_digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    digits.push_back(text[i]);
  }
  if (mantissa_digits == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    digits.push_back('e');
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits.push_back(text[i++]);
    std::size_t exponent_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++exponent_digits) digits.push_back(text[i]);
    if (exponent_digits == 0) return false;
  }
  if (i < text.size() && (text[i] == '!' || text[i] == '#')) ++i;
  return i == text.size();
}

}  // namespace

long double decimal_value(std::string_view text, float read) {
  bool negative = false;
  std::string digits;
  if (!plain_decimal(text, negative, digits)) return read;
  long double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Out of range even for a long double: the single read (an Overflow has stopped the run).
  if (error != std::errc() || end != digits.data() + digits.size()) return read;
  return negative ? -value : value;
}

ExactImpedance exact_impedance(long double z0, long double m, long double degrees) {
  ExactImpedance z;
  if (!std::isfinite(z0) || !std::isfinite(m) || !std::isfinite(degrees)) return z;
  // Whole turns taken off exactly; a negative magnitude is the opposite angle.
  long double turn = std::fmod(degrees, 360.0L);
  if (m < 0) {
    m = -m;
    turn = std::fmod(turn + 180, 360.0L);
  }
  // The half angle, in (-180, 180) degrees.
  const auto [s, c] = sine_cosine_degrees(turn / 2);
  const long double d = (1 - m) * (1 - m) + 4 * m * s * s;
  if (d == 0) return z;
  z.defined = true;
  z.r = z0 * ((1 - m) * (1 + m)) / d;
  z.x = z0 * (2 * m * (2 * s * c)) / d;
  return z;
}

Figure relative_error(long double value, long double exact) {
  if (exact == 0) return value == 0 ? Figure::of(0) : Figure::undefined();
  return Figure::of(static_cast<double>((value - exact) / std::fabs(exact)));
}

}  // namespace gamtool
