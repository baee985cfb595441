// The bins of a sweep against the records themselves: in any order of their
// frequencies, each bin keeps its first, last, least and greatest records.
#include "gamtool/frequency_bins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "gamtool/digest_support.h"

namespace gamtool {
namespace {

std::vector<DrawnRecord> sweep(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> f(1, 3000), v(-500, 500), m(0, 1);
  std::vector<DrawnRecord> records;
  for (std::size_t i = 0; i < n; ++i) {
    DrawnRecord r;
    r.number = i + 1;
    // Some frequencies repeated: the record order decides between them.
    r.frequency = i % 10 == 3 ? records[i - 1].frequency : f(random);
    r.size = m(random);
    r.r = v(random);
    r.x = v(random);
    r.converted = i % 17 != 0;
    r.has_frequency = true;
    records.push_back(r);
  }
  return records;
}

// What the bins of that width keep for the series, found from all the records.
std::vector<std::uint64_t> expected(const std::vector<DrawnRecord>& records, double width,
                                    Series series) {
  std::map<std::int64_t, std::vector<DrawnRecord>> bins;
  for (const DrawnRecord& r : records) {
    if ((series == Series::kResistance || series == Series::kReactance) && !r.converted) continue;
    bins[static_cast<std::int64_t>(std::floor(r.frequency / width))].push_back(r);
  }
  const auto value = [&](const DrawnRecord& r) {
    return series == Series::kResistance ? r.r : series == Series::kReactance ? r.x : r.size;
  };
  std::vector<std::uint64_t> numbers;
  for (auto& [index, in] : bins) {
    std::stable_sort(in.begin(), in.end(), before);
    std::vector<DrawnRecord> kept = {in.front(), in.back()};
    if (series != Series::kEnds) {
      // The first record of the least and of the greatest value, in the order of the records.
      auto by_number = in;
      std::sort(by_number.begin(), by_number.end(),
                [](const DrawnRecord& a, const DrawnRecord& b) { return a.number < b.number; });
      DrawnRecord least = by_number[0], most = by_number[0];
      for (const DrawnRecord& r : by_number) {
        if (value(r) < value(least)) least = r;
        if (value(r) > value(most)) most = r;
      }
      kept.push_back(least);
      kept.push_back(most);
    }
    std::sort(kept.begin(), kept.end(), before);
    for (std::size_t j = 0; j < kept.size(); ++j)
      if (j == 0 || kept[j].number != kept[j - 1].number) numbers.push_back(kept[j].number);
  }
  return numbers;
}

using test::numbers_of;

TEST(FrequencyBins, EachBinKeepsItsFirstLastLeastAndGreatestInAnyOrder) {
  const std::vector<DrawnRecord> records = sweep(20000, 7);
  std::vector<DrawnRecord> sorted = records;
  std::stable_sort(sorted.begin(), sorted.end(), before);
  const std::vector<DrawnRecord>& rising = sorted;
  const std::vector<DrawnRecord> falling(sorted.rbegin(), sorted.rend());
  for (const auto* order : {&records, &rising, &falling}) {
    FrequencyBins bins;
    for (const DrawnRecord& r : *order) bins.add(r);
    // Widened as the records spread, then spread over more than a quarter of the bins.
    EXPECT_GT(bins.bins_used(), FrequencyBins::kBins / 4);
    for (const Series s :
         {Series::kEnds, Series::kResistance, Series::kReactance, Series::kMagnitude}) {
      EXPECT_EQ(numbers_of(bins.in_order(s)), expected(records, bins.width(), s))
          << static_cast<int>(s);
    }
  }
}

TEST(FrequencyBins, FrequenciesOfEveryMagnitude) {
  // From zero and the least single to the greatest, of both signs: every record lands in a bin,
  // the first and the last in frequency order are kept.
  const float frequencies[] = {1e-45f, 0, 14.2f, -3e38f, 3e38f, 14.2f, 1e-30f, -1};
  FrequencyBins bins;
  std::uint64_t number = 0;
  for (float f : frequencies) {
    DrawnRecord r;
    r.number = ++number;
    r.frequency = f;
    r.has_frequency = true;
    bins.add(r);
  }
  const std::vector<DrawnRecord> ends = bins.in_order(Series::kEnds);
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.front().number, 4u);
  EXPECT_EQ(ends.back().number, 5u);
  EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end(), before));

  // A sweep of one frequency stays in one bin: the first and last records, the first of the
  // least |G| (0, record 3) and of the greatest (2, record 2).
  FrequencyBins one;
  for (std::uint64_t i = 1; i <= 5; ++i) {
    DrawnRecord r;
    r.number = i;
    r.frequency = 100;
    r.size = static_cast<float>(i % 3);
    r.has_frequency = true;
    one.add(r);
  }
  EXPECT_EQ(one.bins_used(), 1u);
  EXPECT_EQ(numbers_of(one.in_order(Series::kMagnitude)), (std::vector<std::uint64_t>{1, 2, 3, 5}));
}

}  // namespace
}  // namespace gamtool
