/*
 * Checks the syntax of decimal texts and multiplies them by powers of ten without making a double
 * of them, so no rounding comes in. The check has to come first: the shift walks the text without
 * testing it again. It takes the text apart into sign, digits and a power of ten, changes only the
 * power, and writes the shorter of two forms.
 */
#include "gamtool/decimal_text.h"

#include <algorithm>
#include <cstdio>

namespace gamtool {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exponents this far out give zero or no finite number in any reader; an
// exponent text beyond them is held at the bound, which changes nothing.
constexpr long long kExponentBound = 1'000'000'000;

}  // namespace

bool is_decimal_number(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  // A sign or a point alone, as in "+" or ".", ends here; "5." and ".5" pass.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

std::string decimal_shifted(std::string_view text, int places) {
  // The number as sign, significant digits and a power of ten:
  // digits * 10^power, the digits without zeros at either end.
  std::size_t i = 0;
  const bool negative = text[i] == '-';
  if (text[i] == '+' || text[i] == '-') ++i;
  std::string digits;
  long long power = 0;
  for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      // Each digit after the point lowers the power by one: "14.2" becomes the digits 142 and the
      // power -1.
      for (++i; i < text.size() && is_digit(text[i]); ++i) {
        digits.push_back(text[i]);
        --power;
      }
      break;
    }
    digits.push_back(text[i]);
  }
  if (i < text.size()) {  // the exponent
    ++i;
    const bool down = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    long long exponent = 0;
    for (; i < text.size(); ++i) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), kExponentBound);
    }
    power += down ? -exponent : exponent;
  }
  power += places;
  const std::size_t first = digits.find_first_not_of('0');
  // Returns before the sign is used, so "-0.00" gives "0" as well.
  if (first == std::string::npos) return "0";
  digits.erase(0, first);
  const std::size_t last = digits.find_last_not_of('0');
  // Zeros cut from the end go into the power: "14200" keeps 142 and gains 5 - 2 - 1 = 2.
  power += static_cast<long long>(digits.size() - last - 1);
  digits.erase(last + 1);

  const long long count = static_cast<long long>(digits.size());
  const long long scientific_exponent = power + count - 1;
  char exponent_text[32];
  std::snprintf(exponent_text, sizeof exponent_text, "e%c%02lld",
                scientific_exponent < 0 ? '-' : '+',
                scientific_exponent < 0 ? -scientific_exponent : scientific_exponent);
  // Both lengths are worked out before any text is made, as the plain form of a huge exponent
  // could need a billion zeros. The sign is left out of both, being the same in each.
  const long long scientific_size =
      count + (count > 1 ? 1 : 0) + static_cast<long long>(std::string_view(exponent_text).size());
  // Digits before the point in the plain text (none or fewer than none:
  // zeros after "0.").
  const long long before_point = count + power;
  // "14.2" shifted by -3 has the digits 142 and the power -4, so before_point is -1 and the plain
  // size 2 + 1 + 3 = 6: "0.0142", against 8 for "1.42e-02".
  const long long plain_size = power >= 0         ? count + power
                               : before_point > 0 ? count + 1
                                                  : 2 - before_point + count;
  std::string out = negative ? "-" : "";
  // 10000 takes 5 characters either way and stays plain; 100000 would take 6 and becomes "1e+05".
  if (plain_size <= scientific_size) {
    if (power >= 0) {
      out += digits;
      out.append(static_cast<std::size_t>(power), '0');
    } else if (before_point > 0) {
      out.append(digits, 0, static_cast<std::size_t>(before_point));
      out += '.';
      out.append(digits, static_cast<std::size_t>(before_point));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-before_point), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent_text;
  return out;
}

}  // namespace gamtool
