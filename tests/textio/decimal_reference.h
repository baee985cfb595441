// A plain exact model of the number text, for tests.  The value m * 2^q of a single is written out
// in full as decimal digits (m * 2^q, or m * 5^-q with -q of its digits after the point), and the
// rounding and form rules are then applied to that digit string one at a time.  It shares nothing
// with the formatter but the rules.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvor::reference {

// An unsigned integer in base 10^9, least significant limb first.  14 limbs hold 2^128 (39 digits)
// and 2^24 * 5^149 (112 digits), the largest numbers the model writes out.
struct BigDecimal {
  static constexpr std::uint32_t kBase = 1000000000;
  std::array<std::uint32_t, 14> limbs{};
  int used = 1;

  explicit BigDecimal(std::uint32_t value) {
    limbs[0] = value % kBase;
    limbs[1] = value / kBase;
    used = limbs[1] != 0 ? 2 : 1;
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      carry += std::uint64_t{limbs[i]} * factor;
      limbs[i] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
    for (; carry != 0; carry /= kBase) limbs.at(used++) = static_cast<std::uint32_t>(carry % kBase);
  }

  // All decimal digits, most significant first, without leading zeros; returns their number.
  int write_digits(char* out) const {
    int count = 0;
    std::string top = std::to_string(limbs[used - 1]);
    for (char c : top) out[count++] = c;
    for (int i = used - 2; i >= 0; --i) {
      std::uint32_t limb = limbs[i];
      for (int place = 8; place >= 0; --place) {
        out[count + place] = static_cast<char>('0' + limb % 10);
        limb /= 10;
      }
      count += 9;
    }
    return count;
  }
};

class DecimalReference {
 public:
  // Every scale 2^q (q >= 0) and 5^-q (q < 0) of a finite single, by repeated multiplication.
  DecimalReference() {
    for (int q = kMinQ; q <= kMaxQ; ++q) {
      BigDecimal scale(1);
      for (int i = 0; i < (q < 0 ? -q : q); ++i) scale.multiply(q < 0 ? 5 : 2);
      scales_.push_back(scale);
    }
  }

  // The text of a finite single: sign character and number text.
  std::string text(float value) const {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if (!std::isfinite(value)) throw std::domain_error("the reference knows finite values only");
    if (value == 0) return " 0";
    std::string result(1, std::signbit(value) ? '-' : ' ');

    // The exact value: m * 2^q, written as a whole number and the place of its decimal point.
    const int biased = static_cast<int>((bits >> 23) & 0xff);
    const std::uint32_t m = (bits & 0x7fffff) | (biased != 0 ? 0x800000u : 0u);
    const int q = biased != 0 ? biased - 150 : -149;
    BigDecimal whole = scales_[static_cast<std::size_t>(q - kMinQ)];
    whole.multiply(m);
    char all[128];
    const int all_count = whole.write_digits(all);
    // digits before the decimal point; m * 5^-q / 10^-q
    int point = q >= 0 ? all_count : all_count + q;

    // Seven significant digits, and the eighth decides: 5 to 9 adds one unit to the seventh.
    char digits[7];
    for (int i = 0; i < 7; ++i) digits[i] = i < all_count ? all[i] : '0';
    const char eighth = all_count > 7 ? all[7] : '0';
    if (eighth >= '5') {
      int i = 6;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        ++point;
      }
    }

    int count = 7;
    while (digits[count - 1] == '0') --count;
    const int exponent = point - count;
    const std::string d(digits, static_cast<std::size_t>(count));

    if (exponent >= -7 && point <= 7) {
      if (point <= 0) {
        result += '.';
        result.append(static_cast<std::size_t>(-point), '0');
        result += d;
      } else if (point < count) {
        result.append(d, 0, static_cast<std::size_t>(point));
        result += '.';
        result.append(d, static_cast<std::size_t>(point));
      } else {
        result += d;
        result.append(static_cast<std::size_t>(point - count), '0');
      }
    } else {
      result += d[0];
      if (count > 1) {
        result += '.';
        result.append(d, 1);
      }
      const int x = point - 1;
      result += x > 0 ? "E+" : "E-";
      const int magnitude = x < 0 ? -x : x;
      result += static_cast<char>('0' + magnitude / 10);
      result += static_cast<char>('0' + magnitude % 10);
    }
    return result;
  }

 private:
  static constexpr int kMinQ = -149;
  static constexpr int kMaxQ = 104;
  std::vector<BigDecimal> scales_;
};

}  // namespace kelvor::reference
