#include "arith/sine_cosine.h"

#include "arith/double_pair.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

// Both methods reduce the angle x to x = q pi/2 + r with |r| about pi/4 at
// most.  The fast method reduces x by steps of pi/256 instead, takes the
// sine and cosine of the step from a table and those of what is left from
// short series, all in pairs of doubles, and keeps its result where its
// error cannot move the rounding to a double, some 998 cases in 1,000.  The
// others, and the exact method, sum the Taylor series of r, with all its 128
// bits, in 128-bit fixed point.

namespace kelvor {

namespace {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// The constants, from tools/gen_angle_constants.py.
// 2/pi: 320 bits after the binary point, the most significant word first.
constexpr std::uint64_t kTwoOverPi[5] = {0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041,
                                         0xFE5163ABDEBBC561, 0xB7246E3A424DD2E0};
// pi/2 times 2^126.
constexpr u128 kHalfPi = u128{0x6487ED5110B4611A} << 64 | 0x62633145C06E0E68;

// --- The reduction ---------------------------------------------------------

// |x| = q pi/2 + r (r < 0 when negative), |r| = mag 2^exp with bit 127 of
// mag set and |r| <= pi/4.
struct Reduced {
  unsigned quadrant;  // q mod 4 (mod 512 for steps of pi/256)
  bool negative;
  u128 mag;
  int exp;
};

struct U256 {
  u128 hi;
  u128 lo;
};

U256 multiply(u128 a, u128 b) {
  const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
  const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
  const u128 p00 = u128{a0} * b0, p01 = u128{a0} * b1, p10 = u128{a1} * b0, p11 = u128{a1} * b1;
  const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64), mid << 64 | static_cast<u64>(p00)};
}

// (a b) / 2^127, for a product below 2^255: the product of two fractions with
// 127 bits after the binary point.
u128 multiply_fractions(u128 a, u128 b) {
  const U256 p = multiply(a, b);
  return p.hi << 1 | p.lo >> 127;
}

int leading_zeros(u128 v) {
  const u64 hi = static_cast<u64>(v >> 64);
  return hi != 0 ? std::countl_zero(hi) : 64 + std::countl_zero(static_cast<u64>(v));
}

// The 64 bits of a 384-bit number (six words, the least significant first)
// from bit pos up; bits past the top are zeros.
u64 bits64(const u64 (&p)[6], int pos) {
  const int word = pos >> 6, shift = pos & 63;
  if (word >= 6) return 0;
  u64 bits = p[word] >> shift;
  if (shift != 0 && word + 1 < 6) bits |= p[word + 1] << (64 - shift);
  return bits;
}

// An angle whose magnitude m 2^e is below pi/4: it is its own remainder.
Reduced unreduced(std::uint32_t m, int e) {
  const int lead = 31 - std::countl_zero(m);
  return {0, false, u128{m} << (127 - lead), e - (127 - lead)};
}

// Payne and Hanek's reduction, exact to far more bits than a single needs:
// x 2/pi is formed from enough bits of 2/pi that its integer part and the
// first 120 significant bits of its fraction are right.  With fine = 7 the
// steps are pi/256 instead of pi/2: x = q pi/256 + r, q taken mod 512.
//   requires pi/4 <= m 2^e < 2^31, m < 2^24 (so -24 <= e <= 7)
Reduced reduced(std::uint32_t m, int e, int fine = 0) {
  assert(m < (1u << 24) && e >= -24 && e <= 7);
  u64 p[6];
  u128 carry = 0;
  for (int i = 0; i < 5; ++i) {
    const u128 t = u128{m} * kTwoOverPi[4 - i] + carry;
    p[i] = static_cast<u64>(t);
    carry = t >> 64;
  }
  p[5] = static_cast<u64>(carry);
  // x 2/pi 2^fine = p 2^(e+fine-320): its binary point lies before bit k.
  const int k = 320 - e - fine;
  Reduced r{static_cast<unsigned>(bits64(p, k)) & ((4u << fine) - 1), false, 0, 0};
  if ((bits64(p, k - 1) & 1) != 0) {
    // A fraction of one half or more: the next multiple of pi/2 is nearer,
    // and the remainder is 1 - fraction below it, the two's complement.
    bool carry_in = true;
    for (u64& w : p) {
      w = ~w;
      if (carry_in) carry_in = ++w == 0;
    }
    ++r.quadrant;
    r.negative = true;
  }
  // The fraction alone: the k bits below the binary point.
  for (int i = 0; i < 6; ++i) {
    if (64 * i >= k) {
      p[i] = 0;
    } else if (64 * (i + 1) > k) {
      p[i] &= (u64{1} << (k - 64 * i)) - 1;
    }
  }
  // Its leading one.  A single comes no nearer a multiple of pi/2 than about
  // 2^-62 of it, so the fraction has well over 128 significant bits.
  int lead = 0;
  for (int i = 5; i >= 0; --i) {
    if (p[i] != 0) {
      lead = 64 * i + 63 - std::countl_zero(p[i]);
      break;
    }
  }
  const int low = lead - 127;
  const u128 fraction = u128{bits64(p, low + 64)} << 64 | bits64(p, low);
  // |r| = fraction 2^(low - k) pi/2 / 2^fine = product 2^(lead - k - 253 - fine).
  const U256 product = multiply(fraction, kHalfPi);
  if ((product.hi >> 126) != 0) {
    r.mag = product.hi << 1 | product.lo >> 127;
    r.exp = lead - k - 126 - fine;
  } else {
    r.mag = product.hi << 2 | product.lo >> 126;
    r.exp = lead - k - 127 - fine;
  }
  return r;
}

// --- The angle ------------------------------------------------------------------

// The smallest single above pi/4.
constexpr std::uint32_t kQuarterPiBits = 0x3F490FDB;

struct Angle {
  bool negative;
  std::uint32_t magnitude_bits;
  std::uint32_t m;  // |angle| = m 2^e
  int e;
};

Angle angle_of(float angle) {
  const auto bits = std::bit_cast<std::uint32_t>(angle);
  const std::uint32_t magnitude = bits & 0x7FFFFFFF, exponent = magnitude >> 23;
  const std::uint32_t fraction = magnitude & 0x7FFFFF;
  if (exponent == 0) return {bits != magnitude, magnitude, fraction, -149};
  return {bits != magnitude, magnitude, fraction | 0x800000, static_cast<int>(exponent) - 150};
}

// --- Putting the results in their quadrant ------------------------------------

// From sin r and cos r (of |r| when r_negative) to those of the angle, which
// is q pi/2 + r from its magnitude:
//   q mod 4     0        1        2        3
//   sine        sin r    cos r    -sin r   -cos r
//   cosine      cos r    -sin r   -cos r   sin r
// by masks rather than branches, since the quadrants of a table's angles
// come in no order a branch could predict.
SineCosine placed(double sine_r, double cosine_r, unsigned quadrant, bool r_negative,
                  bool angle_negative) {
  const u64 s = std::bit_cast<u64>(sine_r) ^ u64 { r_negative } << 63;
  const u64 c = std::bit_cast<u64>(cosine_r);
  const u64 swap = u64{0} - (quadrant & 1);
  const u64 first = (s & ~swap) | (c & swap), second = (c & ~swap) | (s & swap);
  const u64 sine_sign = u64{((quadrant >> 1) & 1) ^ static_cast<unsigned>(angle_negative)} << 63;
  const u64 cosine_sign = u64{((quadrant + 1) >> 1) & 1} << 63;
  return {std::bit_cast<double>(first ^ sine_sign), std::bit_cast<double>(second ^ cosine_sign)};
}

double power_of_two(int n) {  // a normal double
  return std::bit_cast<double>(static_cast<u64>(n + 1023) << 52);
}

// --- The exact method: the series in 128-bit fixed point --------------------------

constexpr u128 kOne = u128{1} << 127;

struct InverseFactorials {
  u128 of[35];  // 1/n! with 127 bits after the binary point, truncated
  constexpr InverseFactorials() : of{} {
    of[0] = kOne;
    for (unsigned n = 1; n < 35; ++n) of[n] = of[n - 1] / n;
  }
};
constexpr InverseFactorials kInverse;

// v 2^e rounded to the nearest double; a normal one.
double nearest_double(u128 v, int e) {
  int shift = 128 - leading_zeros(v) - 53;
  u64 significand;
  if (shift <= 0) {
    significand = static_cast<u64>(v) << -shift;
  } else {
    significand = static_cast<u64>(v >> shift);
    const u128 rest = v & ((u128{1} << shift) - 1), half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (significand & 1) != 0)) ++significand;
    if (significand == u64{1} << 53) {
      significand >>= 1;
      ++shift;
    }
  }
  return std::bit_cast<double>(static_cast<u64>(e + shift + 52 + 1023) << 52 |
                               (significand & ((u64{1} << 52) - 1)));
}

// sin |r| and cos |r|.  Terms up to z^16 / 33! and z^17 / 34! (z = r^2 <=
// 0.62): the first left out is below 2^-130.
SineCosine exact_of(const Reduced& r) {
  const int shift = -(r.exp + 127);  // r as a fraction: r < 1, so at least 1
  const u128 q = shift >= 128 ? 0 : r.mag >> shift;
  const u128 z = multiply_fractions(q, q);
  // sin r / r = 1 - z/3! + z^2/5! - ...: every partial sum is positive.
  u128 p = kInverse.of[33];
  for (int n = 31; n >= 3; n -= 2) p = kInverse.of[n] - multiply_fractions(z, p);
  const u128 sine = multiply_fractions(r.mag, kOne - multiply_fractions(z, p));
  // cos r = 1 - z/2! + z^2/4! - ...
  p = kInverse.of[34];
  for (int n = 32; n >= 2; n -= 2) p = kInverse.of[n] - multiply_fractions(z, p);
  const u128 cosine = kOne - multiply_fractions(z, p);
  return {nearest_double(sine, r.exp), nearest_double(cosine, -127)};
}

// --- The fast method: a table and short series in pairs of doubles ------------

// The table: at each step i pi/256 of the first quadrant its sine and cosine
// as pairs of doubles (from tools/gen_angle_constants.py), and the halves of
// the high parts.
struct Step {
  double sine, sine_low, cosine, cosine_low;
};
// clang-format off
constexpr Step kSteps[128] = {
    {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.921d1fcdec784p-7, 0x1.9878ebe836d9dp-61, 0x1.fff62169b92dbp-1, 0x1.5dda3c81fbd0dp-55},
    {0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64, 0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55},
    {0x1.2d865759455cdp-5, 0x1.686f65ba93ac0p-61, 0x1.ffa72effef75dp-1, -0x1.8b4cdcdb25956p-55},
    {0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61, 0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57},
    {0x1.f656e79f820e0p-5, -0x1.2e1ebe392bffep-61, 0x1.ff095658e71adp-1, 0x1.01a8ce18a4b9ep-55},
    {0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59, 0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57},
    {0x1.5f6d00a9aa419p-4, -0x1.f4022d03f6c9ap-59, 0x1.fe1cafcbd5b09p-1, 0x1.a23e3202a884ep-57},
    {0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60, 0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55},
    {0x1.c3785c79ec2d5p-4, -0x1.4f39df133fb21p-61, 0x1.fce15fd6da67bp-1, -0x1.5dd6f830d4c09p-56},
    {0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59, 0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55},
    {0x1.139f0cedaf577p-3, -0x1.523434d1b3cfap-57, 0x1.fb5797195d741p-1, 0x1.1bfac7397cc08p-56},
    {0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58, 0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55},
    {0x1.45576b1293e5ap-3, -0x1.285a24119f7b1p-58, 0x1.f97f924c9099bp-1, -0x1.e2ae0eea5963bp-55},
    {0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57, 0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56},
    {0x1.76dd9de50bf31p-3, 0x1.1d5eeec501b2fp-57, 0x1.f7599a3a12077p-1, 0x1.84f31d743195cp-55},
    {0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57, 0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56},
    {0x1.a82a025b00451p-3, -0x1.87905ffd084adp-57, 0x1.f4e603b0b2f2dp-1, -0x1.8ee01e695ac05p-56},
    {0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62, 0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56},
    {0x1.d934fe5454311p-3, 0x1.75b92277107adp-57, 0x1.f2252f7763adap-1, -0x1.20cb81c8d94abp-55},
    {0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57, 0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56},
    {0x1.04fb80e37fdaep-2, -0x1.412cdb72583ccp-63, 0x1.ef178a3e473c2p-1, 0x1.6310a67fe774fp-55},
    {0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56, 0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56},
    {0x1.1d3443f4cdb3ep-2, -0x1.720d41c13519ep-57, 0x1.ebbd8c8df0b74p-1, 0x1.c6c8c615e7277p-56},
    {0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56, 0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55},
    {0x1.35410c2e18152p-2, -0x1.3cb002f96e062p-56, 0x1.e817bab4cd10dp-1, -0x1.d0afe686b5e0ap-56},
    {0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56, 0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57},
    {0x1.4d1e24278e76ap-2, 0x1.2417218792858p-57, 0x1.e426a4b2bc17ep-1, 0x1.a873889744882p-55},
    {0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62, 0x1.e212104f686e5p-1, -0x1.014c76c126527p-55},
    {0x1.64c7ddd3f27c6p-2, 0x1.10d2b4a664121p-58, 0x1.dfeae622dbe2bp-1, -0x1.514ea88425567p-55},
    {0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56, 0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55},
    {0x1.7c3a9311dcce7p-2, 0x1.9a3f21ef3e8d9p-62, 0x1.db6526238a09bp-1, -0x1.adee7eae69460p-56},
    {0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57, 0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56},
    {0x1.9372a63bc93d7p-2, 0x1.684319e5ad5b1p-57, 0x1.d696173c9e68bp-1, -0x1.e8c61c6393d55p-56},
    {0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57, 0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55},
    {0x1.aa6c82b6d3fcap-2, -0x1.d5f106ee5ccf7p-56, 0x1.d17e7743e35dcp-1, -0x1.101da3540130ap-58},
    {0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57, 0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58},
    {0x1.c1249d8011ee7p-2, -0x1.813aabb515206p-56, 0x1.cc1f0f3fcfc5cp-1, 0x1.e57613b68f6abp-56},
    {0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58, 0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58},
    {0x1.d79775b86e389p-2, 0x1.550ec87bc0575p-56, 0x1.c678b3488739bp-1, 0x1.d86cac7c5ff5bp-57},
    {0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58, 0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56},
    {0x1.edc1952ef78d6p-2, -0x1.dd0f7c33edee6p-56, 0x1.c08c426725549p-1, 0x1.b157fd80e2946p-58},
    {0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60, 0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55},
    {0x1.01cfc874c3eb7p-1, -0x1.34a35e7c2368cp-56, 0x1.ba5aa673590d2p-1, 0x1.7ea4e370753b6p-55},
    {0x1.073879922ffeep-1, -0x1.a5a014347406cp-55, 0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55},
    {0x1.0c9704d5d898fp-1, -0x1.8d3d7de6ee9b2p-55, 0x1.b3e4d3ef55712p-1, -0x1.eb6b8bf11a493p-55},
    {0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55, 0x1.b090a58150200p-1, -0x1.926da300ffccep-55},
    {0x1.1734d63dedb49p-1, -0x1.7eef2ccc50575p-55, 0x1.ad2bc9e21d511p-1, -0x1.47fbe07bea548p-55},
    {0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55, 0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60},
    {0x1.21a799933eb59p-1, -0x1.3a7b177c68fb2p-55, 0x1.a63091b02fae2p-1, -0x1.e911152248d10p-56},
    {0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55, 0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56},
    {0x1.2bedb25faf3eap-1, -0x1.14981c796ee46p-58, 0x1.9ef43ef29af94p-1, 0x1.b1dfcb60445c2p-56},
    {0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57, 0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55},
    {0x1.36058b10659f3p-1, -0x1.1fcb3a35857e7p-55, 0x1.9777ef4c7d742p-1, -0x1.15479a240665ep-55},
    {0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56, 0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55},
    {0x1.3fed9534556d4p-1, 0x1.36916608c5061p-55, 0x1.8fbcca3ef940dp-1, -0x1.6dfa99c86f2f1p-57},
    {0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57, 0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55},
    {0x1.49a449b9b0939p-1, -0x1.27ee16d719b94p-55, 0x1.87c400fba2ebfp-1, -0x1.2dabc0c3f64cdp-55},
    {0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57, 0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56},
    {0x1.5328292a35596p-1, -0x1.a12eb89da0257p-56, 0x1.7f8ece3571771p-1, -0x1.9c8d8ce93c917p-55},
    {0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55, 0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56},
    {0x1.5c77bbe65018cp-1, 0x1.069ea9c0bc32ap-55, 0x1.771e75f037261p-1, 0x1.5cfce8d84068fp-56},
    {0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56, 0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55},
    {0x1.6591925f0783dp-1, 0x1.c3d64fbf5de23p-55, 0x1.6e74454eaa8afp-1, -0x1.dbc03c84e226ep-55},
    {0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55, 0x1.6a09e667f3bcdp-1, -0x1.bdd3413b26456p-55},
    {0x1.6e74454eaa8afp-1, -0x1.dbc03c84e226ep-55, 0x1.6591925f0783dp-1, 0x1.c3d64fbf5de23p-55},
    {0x1.72d0837efff96p-1, 0x1.0d4ef0f1d915cp-55, 0x1.610b7551d2cdfp-1, -0x1.251b352ff2a37p-56},
    {0x1.771e75f037261p-1, 0x1.5cfce8d84068fp-56, 0x1.5c77bbe65018cp-1, 0x1.069ea9c0bc32ap-55},
    {0x1.7b5df226aafafp-1, -0x1.0f537acdf0ad7p-56, 0x1.57d69348ceca0p-1, -0x1.75720992bfbb2p-55},
    {0x1.7f8ece3571771p-1, -0x1.9c8d8ce93c917p-55, 0x1.5328292a35596p-1, -0x1.a12eb89da0257p-56},
    {0x1.83b0e0bff976ep-1, -0x1.6f420f8ea3475p-56, 0x1.4e6cabbe3e5e9p-1, 0x1.3c293edceb327p-57},
    {0x1.87c400fba2ebfp-1, -0x1.2dabc0c3f64cdp-55, 0x1.49a449b9b0939p-1, -0x1.27ee16d719b94p-55},
    {0x1.8bc806b151741p-1, -0x1.2c5e12ed1336dp-55, 0x1.44cf325091dd6p-1, 0x1.8076a2cfdc6b3p-57},
    {0x1.8fbcca3ef940dp-1, -0x1.6dfa99c86f2f1p-57, 0x1.3fed9534556d4p-1, 0x1.36916608c5061p-55},
    {0x1.93a22499263fbp-1, 0x1.3d419a920df0bp-55, 0x1.3affa292050b9p-1, 0x1.e3e25e3954964p-56},
    {0x1.9777ef4c7d742p-1, -0x1.15479a240665ep-55, 0x1.36058b10659f3p-1, -0x1.1fcb3a35857e7p-55},
    {0x1.9b3e047f38741p-1, -0x1.30ee286712474p-55, 0x1.30ff7fce17035p-1, -0x1.efcc626f74a6fp-57},
    {0x1.9ef43ef29af94p-1, 0x1.b1dfcb60445c2p-56, 0x1.2bedb25faf3eap-1, -0x1.14981c796ee46p-58},
    {0x1.a29a7a0462782p-1, -0x1.128bb015df175p-56, 0x1.26d054cdd12dfp-1, -0x1.5da743ef3770cp-55},
    {0x1.a63091b02fae2p-1, -0x1.e911152248d10p-56, 0x1.21a799933eb59p-1, -0x1.3a7b177c68fb2p-55},
    {0x1.a9b66290ea1a3p-1, 0x1.9f630e8b6dac8p-60, 0x1.1c73b39ae68c8p-1, 0x1.b25dd267f6600p-55},
    {0x1.ad2bc9e21d511p-1, -0x1.47fbe07bea548p-55, 0x1.1734d63dedb49p-1, -0x1.7eef2ccc50575p-55},
    {0x1.b090a58150200p-1, -0x1.926da300ffccep-55, 0x1.11eb3541b4b23p-1, -0x1.ef23b69abe4f1p-55},
    {0x1.b3e4d3ef55712p-1, -0x1.eb6b8bf11a493p-55, 0x1.0c9704d5d898fp-1, -0x1.8d3d7de6ee9b2p-55},
    {0x1.b728345196e3ep-1, -0x1.bc69f324e6d61p-55, 0x1.073879922ffeep-1, -0x1.a5a014347406cp-55},
    {0x1.ba5aa673590d2p-1, 0x1.7ea4e370753b6p-55, 0x1.01cfc874c3eb7p-1, -0x1.34a35e7c2368cp-56},
    {0x1.bd7c0ac6f952ap-1, -0x1.825a732ac700ap-55, 0x1.f8ba4dbf89abap-2, -0x1.2ec1fc1b776b8p-60},
    {0x1.c08c426725549p-1, 0x1.b157fd80e2946p-58, 0x1.edc1952ef78d6p-2, -0x1.dd0f7c33edee6p-56},
    {0x1.c38b2f180bdb1p-1, -0x1.6e0b1757c8d07p-56, 0x1.e2b5d3806f63bp-2, 0x1.e0d891d3c6841p-58},
    {0x1.c678b3488739bp-1, 0x1.d86cac7c5ff5bp-57, 0x1.d79775b86e389p-2, 0x1.550ec87bc0575p-56},
    {0x1.c954b213411f5p-1, -0x1.2fb761e946603p-58, 0x1.cc66e9931c45ep-2, 0x1.6850e59c37f8fp-58},
    {0x1.cc1f0f3fcfc5cp-1, 0x1.e57613b68f6abp-56, 0x1.c1249d8011ee7p-2, -0x1.813aabb515206p-56},
    {0x1.ced7af43cc773p-1, -0x1.e7b6bb5ab58aep-58, 0x1.b5d1009e15cc0p-2, 0x1.5b362cb974183p-57},
    {0x1.d17e7743e35dcp-1, -0x1.101da3540130ap-58, 0x1.aa6c82b6d3fcap-2, -0x1.d5f106ee5ccf7p-56},
    {0x1.d4134d14dc93ap-1, -0x1.4ef5295d25af2p-55, 0x1.9ef7943a8ed8ap-2, 0x1.6da81290bdbabp-57},
    {0x1.d696173c9e68bp-1, -0x1.e8c61c6393d55p-56, 0x1.9372a63bc93d7p-2, 0x1.684319e5ad5b1p-57},
    {0x1.d906bcf328d46p-1, 0x1.457e610231ac2p-56, 0x1.87de2a6aea963p-2, -0x1.72cedd3d5a610p-57},
    {0x1.db6526238a09bp-1, -0x1.adee7eae69460p-56, 0x1.7c3a9311dcce7p-2, 0x1.9a3f21ef3e8d9p-62},
    {0x1.ddb13b6ccc23cp-1, 0x1.83c37c6107db3p-55, 0x1.7088530fa459fp-2, -0x1.44b19e0864c5dp-56},
    {0x1.dfeae622dbe2bp-1, -0x1.514ea88425567p-55, 0x1.64c7ddd3f27c6p-2, 0x1.10d2b4a664121p-58},
    {0x1.e212104f686e5p-1, -0x1.014c76c126527p-55, 0x1.58f9a75ab1fddp-2, -0x1.efdc0d58cf620p-62},
    {0x1.e426a4b2bc17ep-1, 0x1.a873889744882p-55, 0x1.4d1e24278e76ap-2, 0x1.2417218792858p-57},
    {0x1.e6288ec48e112p-1, -0x1.16b56f2847754p-57, 0x1.4135c94176601p-2, 0x1.0c97c4afa2518p-56},
    {0x1.e817bab4cd10dp-1, -0x1.d0afe686b5e0ap-56, 0x1.35410c2e18152p-2, -0x1.3cb002f96e062p-56},
    {0x1.e9f4156c62ddap-1, 0x1.760b1e2e3f81ep-55, 0x1.294062ed59f06p-2, -0x1.5d28da2c4612dp-56},
    {0x1.ebbd8c8df0b74p-1, 0x1.c6c8c615e7277p-56, 0x1.1d3443f4cdb3ep-2, -0x1.720d41c13519ep-57},
    {0x1.ed740e7684963p-1, 0x1.e82c791f59cc2p-56, 0x1.111d262b1f677p-2, 0x1.824c20ab7aa9ap-56},
    {0x1.ef178a3e473c2p-1, 0x1.6310a67fe774fp-55, 0x1.04fb80e37fdaep-2, -0x1.412cdb72583ccp-63},
    {0x1.f0a7efb9230d7p-1, 0x1.52c7adc6b4989p-56, 0x1.f19f97b215f1bp-3, -0x1.42deef11da2c4p-57},
    {0x1.f2252f7763adap-1, -0x1.20cb81c8d94abp-55, 0x1.d934fe5454311p-3, 0x1.75b92277107adp-57},
    {0x1.f38f3ac64e589p-1, -0x1.d7bafb51f72e6p-56, 0x1.c0b826a7e4f63p-3, -0x1.af1439e521935p-62},
    {0x1.f4e603b0b2f2dp-1, -0x1.8ee01e695ac05p-56, 0x1.a82a025b00451p-3, -0x1.87905ffd084adp-57},
    {0x1.f6297cff75cb0p-1, 0x1.562172a361fd3p-56, 0x1.8f8b83c69a60bp-3, -0x1.26d19b9ff8d82p-57},
    {0x1.f7599a3a12077p-1, 0x1.84f31d743195cp-55, 0x1.76dd9de50bf31p-3, 0x1.1d5eeec501b2fp-57},
    {0x1.f8764fa714ba9p-1, 0x1.ab256778ffcb6p-56, 0x1.5e214448b3fc6p-3, 0x1.531ff779ddac6p-57},
    {0x1.f97f924c9099bp-1, -0x1.e2ae0eea5963bp-55, 0x1.45576b1293e5ap-3, -0x1.285a24119f7b1p-58},
    {0x1.fa7557f08a517p-1, -0x1.7a0a8ca13571fp-55, 0x1.2c8106e8e613ap-3, 0x1.13000a89a11e0p-58},
    {0x1.fb5797195d741p-1, 0x1.1bfac7397cc08p-56, 0x1.139f0cedaf577p-3, -0x1.523434d1b3cfap-57},
    {0x1.fc26470e19fd3p-1, 0x1.1ec8668ecaceep-55, 0x1.f564e56a9730ep-4, 0x1.a2704729ae56dp-59},
    {0x1.fce15fd6da67bp-1, -0x1.5dd6f830d4c09p-56, 0x1.c3785c79ec2d5p-4, -0x1.4f39df133fb21p-61},
    {0x1.fd88da3d12526p-1, -0x1.87df6378811c7p-55, 0x1.917a6bc29b42cp-4, -0x1.e2718d26ed688p-60},
    {0x1.fe1cafcbd5b09p-1, 0x1.a23e3202a884ep-57, 0x1.5f6d00a9aa419p-4, -0x1.f4022d03f6c9ap-59},
    {0x1.fe9cdad01883ap-1, 0x1.521ecd0c67e35p-57, 0x1.2d52092ce19f6p-4, -0x1.9a088a8bf6b2cp-59},
    {0x1.ff095658e71adp-1, 0x1.01a8ce18a4b9ep-55, 0x1.f656e79f820e0p-5, -0x1.2e1ebe392bffep-61},
    {0x1.ff621e3796d7ep-1, -0x1.c57bc2e24aa15p-57, 0x1.91f65f10dd814p-5, -0x1.912bd0d569a90p-61},
    {0x1.ffa72effef75dp-1, -0x1.8b4cdcdb25956p-55, 0x1.2d865759455cdp-5, 0x1.686f65ba93ac0p-61},
    {0x1.ffd886084cd0dp-1, -0x1.1354d4556e4cbp-55, 0x1.92155f7a3667ep-6, -0x1.b1d63091a0130p-64},
    {0x1.fff62169b92dbp-1, 0x1.5dda3c81fbd0dp-55, 0x1.921d1fcdec784p-7, 0x1.9878ebe836d9dp-61},
};
// clang-format on

struct StepHalves {
  Double2 sine[128];
  Double2 cosine[128];
  constexpr StepHalves() : sine{}, cosine{} {
    for (int i = 0; i < 128; ++i) {
      sine[i] = split(kSteps[i].sine);
      cosine[i] = split(kSteps[i].cosine);
    }
  }
};
constexpr StepHalves kStepHalves;

// pi/256 in three parts for angles below 2^9 (from tools/gen_angle_constants.py):
// the first two of 36 bits at most, so that j S1, x - j S1 and j S2 are exact
// for j below 2^16; the third to the nearest double.  And 256/pi, to choose j.
constexpr double kStep1 = 0x1.921fb54440000p-7, kStep2 = 0x1.68c234c400000p-46,
                 kStep3 = 0x1.8cc51701b839ap-79;
constexpr double kStepsPerRadian = 0x1.45f306dc9c883p+6;

// The sum of the pair v is within err of the exact value: whether its high
// part is then for certain the nearest double to it, that is, whether v.lo
// moved err further from v.hi still rounds back to v.hi.  (v.hi is the
// nearest double to the sum, and the exact value is never halfway.)
bool surely_nearest(Double2 v, double err) {
  return v.hi + (v.lo + std::copysign(err, v.lo)) == v.hi;
}

Double2 to_double2(const Reduced& r) {
  // The top 64 bits rounded to a double, and what that leaves, below 2^75.
  const double top = static_cast<double>(static_cast<u64>(r.mag >> 64));
  const u128 rest_bits = r.mag - (static_cast<u128>(top) << 64);
  const double rest = static_cast<double>(static_cast<i128>(rest_bits));
  const Double2 v = fast_two_sum(top * power_of_two(r.exp + 64), rest * power_of_two(r.exp));
  return r.negative ? Double2{-v.hi, -v.lo} : v;
}

// The angle's magnitude m 2^e as j pi/256 + r (j mod 512), r a pair of
// doubles within 2^-110 of itself, |r| a little over pi/512 at most.  Below
// 2^9 by Cody and Waite's method: x - j S1 and j S2 are exact, their
// difference is taken as a pair and j S3 from its low part; above, Payne
// and Hanek's.  (No single below 2^31 comes nearer a multiple of pi/2 than
// 2^-27.8 of it, so r keeps its precision where the result is small.)
Double2 fast_reduced(const Angle& a, unsigned& step) {
  if (a.magnitude_bits < 0x44000000) {  // 2^9
    const double x = std::bit_cast<float>(a.magnitude_bits);
    // j, the nearest whole number to x 256/pi, as a double at once: added to
    // 1.5 2^52, the sum keeps whole numbers only, and j stands in the low
    // bits of its pattern.
    const double shifted = x * kStepsPerRadian + 0x1.8p52;
    const double jj = shifted - 0x1.8p52;
    step = static_cast<unsigned>(std::bit_cast<u64>(shifted));
    const Double2 s = two_sum(x - jj * kStep1, -(jj * kStep2));
    // Left as it is: the low part may outgrow the high one only where both
    // are below 2^-60, and then the step's own sine or cosine, above 2^-8,
    // is the result.
    return {s.hi, s.lo - jj * kStep3};
  }
  const Reduced r = reduced(a.m, a.e, 7);
  step = r.quadrant;
  return to_double2(r);
}

// Below 2^-66 of each result with room to spare: what is summed in doubles
// is at most 2^-8 of the result.
constexpr double kFastError = 0x1p-64;

// With t = i pi/256 (i = step mod 128) and r = rh + rl:
//   sin(t + r) = sin t + (sin t (cos r - 1) + cos t sin r),
//   cos(t + r) = cos t + (cos t (cos r - 1) - sin t sin r),
// cos r - 1 and sin r - rh from their series (to r^8 / 8! and r^7 / 7!, the
// first terms left out below 2^-95 and 2^-84), the products of the high
// parts with rh exact.  Then the quadrant, step / 128.
bool fast_of(const Angle& a, SineCosine& out) {
  unsigned step;
  const Double2 r = fast_reduced(a, step);
  // The series in Estrin's order, which keeps the chain of dependent steps
  // short.
  const double rh = r.hi, r2 = rh * rh, r3 = rh * r2, r4 = r2 * r2, r6 = r2 * r4;
  const double cos_r_less_1 =
      (r2 * (-0.5 + r2 * (1.0 / 24)) + r6 * (-1.0 / 720 + r2 * (1.0 / 40320))) - rh * r.lo;
  const double sin_r_less_rh =
      r.lo + (r3 * (-1.0 / 6 + r2 * (1.0 / 120)) + r3 * r4 * (-1.0 / 5040));
  const unsigned i = step & 127;
  const Step& t = kSteps[i];
  const Double2 rh_halves = split(rh);
  const Double2 cr = two_product(t.cosine, kStepHalves.cosine[i], rh, rh_halves);
  const Double2 sr = two_product(t.sine, kStepHalves.sine[i], rh, rh_halves);
  const Double2 sine_high = two_sum(t.sine, cr.hi);
  const double sine_low =
      cr.lo + (t.sine_low + (t.cosine * sin_r_less_rh + t.cosine_low * rh + t.sine * cos_r_less_1));
  const Double2 sine = fast_two_sum(sine_high.hi, sine_high.lo + sine_low);
  const Double2 cosine_high = two_sum(t.cosine, -sr.hi);
  const double cosine_low =
      -sr.lo +
      (t.cosine_low + (t.cosine * cos_r_less_1 - (t.sine * sin_r_less_rh + t.sine_low * rh)));
  const Double2 cosine = fast_two_sum(cosine_high.hi, cosine_high.lo + cosine_low);
  if (!surely_nearest(sine, std::fabs(sine.hi) * kFastError) ||
      !surely_nearest(cosine, std::fabs(cosine.hi) * kFastError)) {
    return false;
  }
  out = placed(sine.hi, cosine.hi, step >> 7, false, a.negative);
  return true;
}

// --- Near enough: the table and the series in plain doubles ----------------------

// The same steps as the fast method's, each rounded to a double: the step's
// sine and cosine, the terms of the series to r^6 / 6! and r^5 / 5! (the first
// left out below 2^-74 and 2^-63 of r).  Near a zero of either the step is 0
// or its cosine at least 2^-6.35, so what cancels is at most twice the
// result.
SineCosine near_of_step(double rh, double rl, double step_sine, double step_cosine) {
  const double r2 = rh * rh;
  const double cos_r_less_1 = r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720)));
  const double sin_r = rh + (rl + rh * r2 * (-1.0 / 6 + r2 * (1.0 / 120)));
  return {step_sine + (step_sine * cos_r_less_1 + step_cosine * sin_r),
          step_cosine + (step_cosine * cos_r_less_1 - step_sine * sin_r)};
}

SineCosine near_of(const Angle& a) {
  unsigned step;
  const Double2 r = fast_reduced(a, step);
  const Step& t = kSteps[step & 127];
  const SineCosine sc = near_of_step(r.hi, r.lo, t.sine, t.cosine);
  return placed(sc.sine, sc.cosine, step >> 7, false, a.negative);
}

// The sine and cosine of every step of the whole turn, i pi/256 for i below
// 512, from those of the first quadrant: a signed angle reduced by steps of
// pi/256 then needs no quadrant.
struct TurnStep {
  double sine, cosine;
};
struct Turn {
  TurnStep steps[512];
  constexpr Turn() : steps{} {
    for (int i = 0; i < 512; ++i) {
      const double s = kSteps[i % 128].sine, c = kSteps[i % 128].cosine;
      switch (i / 128) {
        case 0: steps[i] = {s, c}; break;
        case 1: steps[i] = {c, -s}; break;
        case 2: steps[i] = {-s, -c}; break;
        default: steps[i] = {-c, s}; break;
      }
    }
  }
};
constexpr Turn kTurn;

// Below 2^9 the signed angle itself is reduced, as fast_reduced reduces its
// magnitude: j and x - j pi/256 keep the angle's sign, and j mod 512 is the
// step of the turn.
SineCosine near_below_2_to_9(float angle) {
  const double x = angle;
  const double shifted = x * kStepsPerRadian + 0x1.8p52;
  const double jj = shifted - 0x1.8p52;
  const TurnStep& t = kTurn.steps[static_cast<unsigned>(std::bit_cast<u64>(shifted)) & 511];
  const Double2 s = two_sum(x - jj * kStep1, -(jj * kStep2));
  return near_of_step(s.hi, s.lo - jj * kStep3, t.sine, t.cosine);
}

// The exact method's reduction.
Reduced reduced_of(const Angle& a) {
  return a.magnitude_bits < kQuarterPiBits ? unreduced(a.m, a.e) : reduced(a.m, a.e);
}

}  // namespace

SineCosine sine_cosine(float angle) {
  assert(std::fabs(angle) < 2147483648.0f);
  const Angle a = angle_of(angle);
  // Below 2^-27, sin x is x and cos x is 1 to the nearest double: x^2/6 and
  // x^2/2 fall short of half an ulp.  That takes in the zeros.
  if (a.magnitude_bits < 0x32000000) return {angle, 1.0};
  SineCosine out;
  if (fast_of(a, out)) return out;
  const Reduced r = reduced_of(a);
  const SineCosine of_r = exact_of(r);
  return placed(of_r.sine, of_r.cosine, r.quadrant, r.negative, a.negative);
}

SineCosine sine_cosine_near(float angle) {
  assert(std::fabs(angle) < 2147483648.0f);
  const auto magnitude_bits = std::bit_cast<std::uint32_t>(angle) & 0x7FFFFFFF;
  // As sine_cosine below 2^-27: the zeros keep their sign.
  if (magnitude_bits < 0x32000000) return {angle, 1.0};
  if (magnitude_bits < 0x44000000) return near_below_2_to_9(angle);
  return near_of(angle_of(angle));
}

SineCosine sine_cosine_exact(float angle) {
  const Angle a = angle_of(angle);
  if (a.m == 0) return {angle, 1.0};
  const Reduced r = reduced_of(a);
  const SineCosine of_r = exact_of(r);
  return placed(of_r.sine, of_r.cosine, r.quadrant, r.negative, a.negative);
}

}  // namespace kelvor
