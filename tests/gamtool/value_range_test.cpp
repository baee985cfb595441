// The range an axis shows: every value of an ordinary sweep, and the bulk of
// one with an outlier far from it, the outlier counted.
#include "gamtool/value_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace gamtool {
namespace {

ValueSketch sketch_of(const std::vector<double>& values) {
  ValueSketch s;
  for (double v : values) s.add(v);
  return s;
}

TEST(ValueSketch, BucketsFollowTheValuesAndHoldThem) {
  const double values[] = {-3e38, -1e10, -50, -1e-3, -1e-40, 0, 1e-40, 1e-3, 0.5, 50, 51, 1e10};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const double v = values[i];
    const std::uint32_t b = ValueSketch::bucket_of(v);
    EXPECT_LE(ValueSketch::bucket_low(b), v) << v;
    EXPECT_GE(ValueSketch::bucket_high(b), v) << v;
    if (i > 0) {
      EXPECT_LT(ValueSketch::bucket_of(values[i - 1]), b) << v;
    }
  }
  EXPECT_EQ(ValueSketch::bucket_of(-0.0), ValueSketch::bucket_of(0.0));
  // A bucket is under 1 % of its values wide.
  const std::uint32_t b = ValueSketch::bucket_of(50);
  EXPECT_LT(ValueSketch::bucket_high(b) - ValueSketch::bucket_low(b), 0.01 * 50);

  ValueSketch s = sketch_of({1, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 2});
  EXPECT_EQ(s.finite(), 2u);
  EXPECT_EQ(s.infinite_above(), 1u);
  EXPECT_EQ(s.infinite_below(), 1u);
  s.merge(sketch_of({-5, 7}));
  EXPECT_EQ(s.finite(), 4u);
  EXPECT_EQ(s.least(), -5);
  EXPECT_EQ(s.greatest(), 7);
}

TEST(ShownRange, TheBulkIsShownAndFarOutliersCounted) {
  std::vector<double> matched(99, 50.0);
  matched.push_back(1e6);
  std::vector<double> near_open;  // R of a sweep with one record near the open circuit
  for (int i = 0; i < 20; ++i) near_open.push_back(20 + 3 * i);
  near_open.push_back(9e17);
  std::vector<double> resonance;  // a smooth peak keeps its top
  for (int i = -50; i <= 50; ++i) resonance.push_back(5 + 2000 / (1 + 0.05 * i * i));
  std::vector<double> tangent;  // X of a lossless line: the tails are continuous, not outliers
  for (int i = 1; i < 200; ++i) tangent.push_back(50 * std::tan((i / 200.0 - 0.5) * 3.1));
  std::vector<double> two_clusters;  // a tenth and more on one side is part of the picture
  for (int i = 0; i < 80; ++i) two_clusters.push_back(i % 7);
  for (int i = 0; i < 20; ++i) two_clusters.push_back(1e5 + i);
  const struct {
    const char* what;
    std::vector<double> values;
    double low, high;
    std::uint64_t below, above;
  } cases[] = {
      {"the sample's R and X",
       {150, 123, 30, 29, 63, 45, 20, 0, -30, 40, 15, -19, 1, -40},
       -40,
       150,
       0,
       0},
      {"one value", {7}, 7, 7, 0, 0},
      {"equal values", {3, 3, 3}, 3, 3, 0, 0},
      {"one far outlier among equal values", matched, 50, 50, 0, 1},
      {"a record near the open circuit", near_open, 20, 77, 0, 1},
      {"outliers on both sides",
       {-1e12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1e12},
       1,
       13,
       1,
       1},
      {"a resonance", resonance, resonance[0], 2005, 0, 0},
      {"two of three far apart: too many to leave out", {50, 50, 1e6}, 50, 1e6, 0, 0},
      {"two clusters", two_clusters, 0, 1e5 + 19, 0, 0},
      {"infinities counted beyond", {1, 2, 3, HUGE_VAL, -HUGE_VAL}, 1, 3, 1, 1},
  };
  for (const auto& c : cases) {
    const ShownRange r = shown_range(sketch_of(c.values));
    ASSERT_FALSE(r.empty) << c.what;
    // The ends are the exact values where nothing is left out, else within a bucket of them.
    EXPECT_NEAR(r.low, c.low, std::fabs(c.low) * 0.01) << c.what;
    EXPECT_NEAR(r.high, c.high, std::fabs(c.high) * 0.01) << c.what;
    EXPECT_EQ(r.below, c.below) << c.what;
    EXPECT_EQ(r.above, c.above) << c.what;
  }
  const ShownRange t = shown_range(sketch_of(tangent));
  EXPECT_EQ(t.below + t.above, 0u);
  EXPECT_TRUE(shown_range(ValueSketch{}).empty);
}

TEST(ShownRange, BeyondCountsWhatAnAxisCutsOff) {
  const ValueSketch s = sketch_of({-1e9, -1, 0, 1, 2, 1e9, 2e9, HUGE_VAL});
  const Beyond b = beyond(s, -10, 10);
  EXPECT_EQ(b.below, 1u);
  EXPECT_EQ(b.above, 3u);
  const Beyond none = beyond(s, -1e9, 2e9);
  EXPECT_EQ(none.below, 0u);
  EXPECT_EQ(none.above, 1u);  // the infinite one
}

}  // namespace
}  // namespace gamtool
