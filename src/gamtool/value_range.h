// The range of an axis that shows the bulk of a set of values: a value far
// from all the others (a near-open record among matched ones gives R of 1E17
// ohms) is left beyond the axis, counted, rather than flattening every other
// value into a line.
//
// The values are gathered into a sketch of fixed size, whatever their number:
// counts by the leading 16 bits of each value's single-precision pattern (the
// sign, the exponent and 7 bits of the fraction: a bucket is under 1 % of its
// values wide), with the exact least and greatest value beside them.
#pragma once

#include <cstdint>
#include <vector>

namespace gamtool {

class ValueSketch {
 public:
  // A finite value, or an infinite one, which is counted apart; NaN is left out.
  void add(double value);
  void merge(const ValueSketch& other);

  std::uint64_t finite() const { return finite_; }
  std::uint64_t infinite_above() const { return infinite_above_; }
  std::uint64_t infinite_below() const { return infinite_below_; }
  // requires finite() > 0
  double least() const { return least_; }
  double greatest() const { return greatest_; }

  static constexpr std::size_t kBuckets = 1 << 16;
  // The bucket of a finite value, in the order of the values, and its ends.
  static std::uint32_t bucket_of(double value);
  static double bucket_low(std::uint32_t bucket);
  static double bucket_high(std::uint32_t bucket);
  std::uint64_t count(std::uint32_t bucket) const;

 private:
  std::vector<std::uint64_t> counts_;  // kBuckets, made by the first finite value
  std::uint64_t finite_ = 0, infinite_above_ = 0, infinite_below_ = 0;
  double least_ = 0, greatest_ = 0;
};

// The values an axis shows: from low to high, every value of the sketch but
// those counted below and above (the infinite ones among them).
struct ShownRange {
  bool empty = true;  // no finite value
  double low = 0, high = 0;
  std::uint64_t below = 0, above = 0;
};

// The middle half of the values, widened one bucket at a time over every
// value whose gap to those already shown is at most twice their width; what
// lies beyond a wider gap is left out, if it is at most a tenth of all the
// values (more than that is no outlier but part of the picture).  The
// ends are the exact least and greatest values shown.
ShownRange shown_range(const ValueSketch& sketch);

// The values of a sketch beyond the ends of an axis, the infinite ones
// among them; a value in the bucket of an end counts as within it.
struct Beyond {
  std::uint64_t below = 0, above = 0;
};
Beyond beyond(const ValueSketch& sketch, double low, double high);

}  // namespace gamtool
