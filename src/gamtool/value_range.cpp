#include "gamtool/value_range.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace gamtool {

namespace {

// Single-precision patterns in the order of their values: the sign bit set for
// the positive ones, every bit turned for the negative ones.
std::uint32_t ordered(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

float from_ordered(std::uint32_t key) {
  return std::bit_cast<float>((key & 0x80000000u) != 0 ? key & 0x7FFFFFFFu : ~key);
}

// The greatest gap between the values shown and the next, as a multiple of the
// width they already span, and the share of a side's values that may be left
// out beyond it.
constexpr double kGapFactor = 2;
constexpr double kOutlierShare = 0.1;

}  // namespace

std::uint32_t ValueSketch::bucket_of(double value) {
  // A value beyond the singles lies in the last bucket of its sign; -0 with +0.
  const double limit = std::numeric_limits<float>::max();
  const float single = static_cast<float>(std::clamp(value, -limit, limit));
  return ordered(single == 0 ? 0.0f : single) >> 16;
}

double ValueSketch::bucket_low(std::uint32_t bucket) {
  const float low = from_ordered(bucket << 16);
  return std::isnan(low) ? -std::numeric_limits<float>::max() : low;
}

double ValueSketch::bucket_high(std::uint32_t bucket) {
  const float high = from_ordered(bucket << 16 | 0xFFFFu);
  return std::isnan(high) ? std::numeric_limits<float>::max() : high;
}

std::uint64_t ValueSketch::count(std::uint32_t bucket) const {
  return counts_.empty() ? 0 : counts_[bucket];
}

void ValueSketch::add(double value) {
  if (std::isnan(value)) return;
  if (std::isinf(value)) {
    ++(value > 0 ? infinite_above_ : infinite_below_);
    return;
  }
  if (counts_.empty()) counts_.assign(kBuckets, 0);
  ++counts_[bucket_of(value)];
  if (finite_ == 0 || value < least_) least_ = value;
  if (finite_ == 0 || value > greatest_) greatest_ = value;
  ++finite_;
}

void ValueSketch::merge(const ValueSketch& other) {
  infinite_above_ += other.infinite_above_;
  infinite_below_ += other.infinite_below_;
  if (other.finite_ == 0) return;
  if (counts_.empty()) counts_.assign(kBuckets, 0);
  for (std::size_t b = 0; b < kBuckets; ++b) counts_[b] += other.counts_[b];
  least_ = finite_ == 0 ? other.least_ : std::min(least_, other.least_);
  greatest_ = finite_ == 0 ? other.greatest_ : std::max(greatest_, other.greatest_);
  finite_ += other.finite_;
}

ShownRange shown_range(const ValueSketch& sketch) {
  ShownRange range;
  range.below = sketch.infinite_below();
  range.above = sketch.infinite_above();
  const std::uint64_t n = sketch.finite();
  if (n == 0) return range;
  range.empty = false;
  // The buckets that hold values, in order, with the count of values up to each.
  std::vector<std::uint32_t> held;
  std::vector<std::uint64_t> up_to;
  std::uint64_t seen = 0;
  for (std::uint32_t b = 0; b < ValueSketch::kBuckets; ++b) {
    if (sketch.count(b) == 0) continue;
    seen += sketch.count(b);
    held.push_back(b);
    up_to.push_back(seen);
  }
  // The bucket of the value of rank k (from 1).
  const auto rank = [&](std::uint64_t k) {
    return static_cast<std::size_t>(std::lower_bound(up_to.begin(), up_to.end(), k) -
                                    up_to.begin());
  };
  std::size_t first = rank((n + 3) / 4), last = rank((3 * n + 3) / 4);
  const auto low_of = [&](std::size_t i) {
    return std::max(ValueSketch::bucket_low(held[i]), sketch.least());
  };
  const auto high_of = [&](std::size_t i) {
    return std::min(ValueSketch::bucket_high(held[i]), sketch.greatest());
  };
  // A width of no values at all still lets in what is within a millionth of them.
  const auto width = [&] {
    const double low = low_of(first), high = high_of(last);
    return std::max(high - low, 1e-6 * std::max({std::fabs(low), std::fabs(high), 1e-30}));
  };
  for (bool widened = true; widened;) {
    widened = false;
    if (last + 1 < held.size() && low_of(last + 1) - high_of(last) <= kGapFactor * width()) {
      ++last;
      widened = true;
    }
    if (first > 0 && low_of(first) - high_of(first - 1) <= kGapFactor * width()) {
      --first;
      widened = true;
    }
  }
  std::uint64_t below = first == 0 ? 0 : up_to[first - 1];
  std::uint64_t above = n - up_to[last];
  // Too many to be outliers: they are shown.
  if (static_cast<double>(below) > kOutlierShare * static_cast<double>(n)) below = 0, first = 0;
  if (static_cast<double>(above) > kOutlierShare * static_cast<double>(n))
    above = 0, last = held.size() - 1;
  range.low = below == 0 ? sketch.least() : low_of(first);
  range.high = above == 0 ? sketch.greatest() : high_of(last);
  range.below += below;
  range.above += above;
  return range;
}

Beyond beyond(const ValueSketch& sketch, double low, double high) {
  Beyond b{sketch.infinite_below(), sketch.infinite_above()};
  if (sketch.finite() == 0) return b;
  if (sketch.least() < low) {
    for (std::uint32_t k = 0; k < ValueSketch::bucket_of(low); ++k) b.below += sketch.count(k);
  }
  if (sketch.greatest() > high) {
    for (std::uint32_t k = ValueSketch::bucket_of(high) + 1; k < ValueSketch::kBuckets; ++k)
      b.above += sketch.count(k);
  }
  return b;
}

}  // namespace gamtool
