#include "textio/powers_of_ten.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvor {
namespace {

// Just enough of an unsigned big integer to recompute the tables: little-endian 32-bit limbs.
class BigInt {
 public:
  explicit BigInt(std::uint32_t v = 0) {
    if (v != 0) limbs_.push_back(v);
  }

  static BigInt power_of_two(int n) {
    BigInt b;
    b.limbs_.assign(static_cast<std::size_t>(n / 32) + 1, 0);
    b.limbs_.back() = std::uint32_t{1} << (n % 32);
    return b;
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t p = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  int bit_length() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(limbs_.size() - 1) * 32 + (32 - __builtin_clz(limbs_.back()));
  }

  bool bit(int n) const {
    const std::size_t limb = static_cast<std::size_t>(n / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (n % 32)) & 1) != 0;
  }

  BigInt shifted_left(int n) const {
    BigInt r;
    r.limbs_.assign(limbs_.size() + static_cast<std::size_t>(n / 32) + 1, 0);
    for (int i = 0; i < bit_length(); ++i) {
      if (bit(i))
        r.limbs_[static_cast<std::size_t>((i + n) / 32)] |= std::uint32_t{1} << ((i + n) % 32);
    }
    r.trim();
    return r;
  }

  // The bits from n upwards, at most 64 of them.
  std::uint64_t bits_from(int n) const {
    std::uint64_t v = 0;
    for (int i = 63; i >= 0; --i) v = v << 1 | (bit(n + i) ? 1 : 0);
    return v;
  }

  int compare(const BigInt& o) const {
    if (limbs_.size() != o.limbs_.size()) return limbs_.size() < o.limbs_.size() ? -1 : 1;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != o.limbs_[i]) return limbs_[i] < o.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

  // requires o <= *this
  void subtract(const BigInt& o) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::int64_t other = i < o.limbs_.size() ? std::int64_t{o.limbs_[i]} : 0;
      const std::int64_t d = std::int64_t{limbs_[i]} - borrow - other;
      borrow = d < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    trim();
  }

  bool is_zero() const { return limbs_.empty(); }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

BigInt power_of_five(int n) {
  BigInt b(1);
  for (int i = 0; i < n; ++i) b.multiply(5);
  return b;
}

// Rounds q (its top bit set) up when the remainder, compared with half the divisor, asks for it.
ExtendedConstant round_up_if(std::uint64_t q, int exponent, int remainder_vs_half) {
  if (remainder_vs_half > 0 || (remainder_vs_half == 0 && (q & 1) != 0)) {
    if (++q == 0) {
      q = std::uint64_t{1} << 63;
      ++exponent;
    }
  }
  return {q, exponent};
}

// 10^p = 5^p * 2^p: the top 64 bits of 5^p, rounded by the bits below them.
ExtendedConstant exact_positive(int p) {
  const BigInt five = power_of_five(p);
  const int length = five.bit_length();
  if (length <= 64) return {five.bits_from(0) << (64 - length), p - (64 - length)};
  const int low = length - 64;
  const std::uint64_t q = five.bits_from(low);
  // The dropped bits against half of 2^low: the bit just below q, then whether any bit under it is
  // set.
  int vs_half = -1;
  if (five.bit(low - 1)) {
    vs_half = 0;
    for (int i = 0; i < low - 1; ++i) {
      if (five.bit(i)) vs_half = 1;
    }
  }
  return round_up_if(q, p + low, vs_half);
}

// 10^-p = 2^-p / 5^p: q = floor(2^s / 5^p) with s chosen to give q 64 bits, found by long division.
ExtendedConstant exact_negative(int p) {
  const BigInt five = power_of_five(p);
  const int s = 63 + five.bit_length();  // 2^63 < 2^s / 5^p < 2^64, since 5^p is no power of two
  BigInt rest = BigInt::power_of_two(s);
  std::uint64_t q = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const BigInt part = five.shifted_left(bit);
    if (part.compare(rest) <= 0) {
      rest.subtract(part);
      q |= std::uint64_t{1} << bit;
    }
  }
  // 2 * rest against 5^p: never equal, 5^p being odd.
  return round_up_if(q, -s - p, rest.shifted_left(1).compare(five));
}

std::string hex(const ExtendedConstant& c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "0x%016llX * 2^%d", static_cast<unsigned long long>(c.significand),
                c.exponent);
  return buf;
}

TEST(PowersOfTen, TheTablesHoldEveryPowerTheScannerCanAskFor) {
  const std::vector<int> expected = {1,  2,  3,  4,  5,  6,   7,   8,   16, 24,
                                     32, 40, 48, 56, 64, 128, 192, 256, 320};
  EXPECT_EQ(std::vector<int>(kPowerOfTenExponents.begin(), kPowerOfTenExponents.end()), expected);
  // Octal digit k of the exponent's magnitude, d != 0, picks the entry at its group's base + d - 1.
  for (int d = 1; d <= 7; ++d) {
    EXPECT_EQ(kPowerOfTenExponents[kUnitsBase + d - 1], d);
    EXPECT_EQ(kPowerOfTenExponents[kEightsBase + d - 1], 8 * d);
    if (d <= 5) {
      EXPECT_EQ(kPowerOfTenExponents[kSixtyFoursBase + d - 1], 64 * d);
    }
  }
}

TEST(PowersOfTen, EveryEntryIsTheExactPowerRoundedToNearestEven) {
  for (int i = 0; i < kPowerTableSize; ++i) {
    const int p = kPowerOfTenExponents[i];
    const ExtendedConstant positive = exact_positive(p);
    EXPECT_EQ(hex(kPositivePowersOfTen[i]), hex(positive)) << "10^" << p;
    const ExtendedConstant negative = exact_negative(p);
    EXPECT_EQ(hex(kNegativePowersOfTen[i]), hex(negative)) << "10^-" << p;
  }
}

// Hand-checked anchors for the recomputation itself.
TEST(PowersOfTen, KnownEntries) {
  EXPECT_EQ(hex(exact_positive(1)), "0xA000000000000000 * 2^-60");
  EXPECT_EQ(hex(exact_positive(24)), "0xD3C21BCECCEDA100 * 2^16");  // the largest exact entry
  EXPECT_EQ(hex(exact_negative(1)), "0xCCCCCCCCCCCCCCCD * 2^-67");
  EXPECT_EQ(hex(exact_negative(2)), "0xA3D70A3D70A3D70A * 2^-70");  // rounded down
  // 5^24 fits in 64 bits, 5^32 does not: the positive entries up to 10^24 are exact.
  EXPECT_LE(power_of_five(24).bit_length(), 64);
  EXPECT_GT(power_of_five(32).bit_length(), 64);
}

}  // namespace
}  // namespace kelvor
