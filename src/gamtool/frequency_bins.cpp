/*
 * Sorts records into bins by frequency and keeps only a few of each bin, so that memory does not
 * grow with their number. add finds a record's bin as floor(frequency / width_) and stores it at
 * that index less base_; where the index falls outside the bins, make_room first widens them and
 * merges the old ones into the new. in_order then walks from lowest_ to highest_ and gives back
 * the kept records of one series. width_, base_, lowest_ and highest_ describe the same grid and
 * must change together.
 */
#include "gamtool/frequency_bins.h"

#include <algorithm>
#include <cmath>

namespace gamtool {

namespace {

// k is also the index into a bin's least and most: 0 for R, 1 for X, 2 for |G|.
float value_of(const DrawnRecord& r, int k) { return k == 0 ? r.r : k == 1 ? r.x : r.size; }

// The width of a single's last place at f, the finest bin worth having.
double finest_width(double f) {
  if (f == 0 || !std::isnormal(static_cast<float>(f))) return std::ldexp(1.0, -149);
  // A single has 24 significant bits, so at 1000, where ilogb gives 9, the width is 2^-14. Zero
  // and subnormals take the spacing of the smallest singles instead.
  return std::ldexp(1.0, std::ilogb(f) - 23);
}

// Index i of a bin divided by 2^k, rounded down.
std::int64_t coarser(std::int64_t i, int k) { return k >= 63 ? (i < 0 ? -1 : 0) : i >> k; }

}  // namespace

void FrequencyBins::take(Bin& bin, const DrawnRecord& r) {
  if (!bin.used) {
    bin.used = true;
    bin.first = bin.last = r;
    bin.least[2] = bin.most[2] = r;
  } else {
    if (before(r, bin.first)) bin.first = r;
    if (before(bin.last, r)) bin.last = r;
    // The comparisons are strict, so of equal values the record already held stays.
    if (r.size < bin.least[2].size) bin.least[2] = r;
    if (r.size > bin.most[2].size) bin.most[2] = r;
  }
  // From here on only R and X are concerned, which an unconverted record must not influence. The
  // first converted one may come long after the bin's first record, so these extremes start on
  // their own.
  if (!r.converted) return;
  if (!bin.converted) {
    bin.converted = true;
    bin.first_converted = bin.last_converted = r;
    for (int k = 0; k < 2; ++k) bin.least[k] = bin.most[k] = r;
    return;
  }
  if (before(r, bin.first_converted)) bin.first_converted = r;
  if (before(bin.last_converted, r)) bin.last_converted = r;
  for (int k = 0; k < 2; ++k) {
    if (value_of(r, k) < value_of(bin.least[k], k)) bin.least[k] = r;
    if (value_of(r, k) > value_of(bin.most[k], k)) bin.most[k] = r;
  }
}

// Merges by the same rules as for a single record. This loses nothing, since the extremes of two
// bins together are among the extremes of each.
void FrequencyBins::take(Bin& bin, const Bin& other) {
  if (!other.used) return;
  if (!bin.used) {
    bin = other;
    return;
  }
  if (before(other.first, bin.first)) bin.first = other.first;
  if (before(bin.last, other.last)) bin.last = other.last;
  if (other.least[2].size < bin.least[2].size) bin.least[2] = other.least[2];
  if (other.most[2].size > bin.most[2].size) bin.most[2] = other.most[2];
  if (!other.converted) return;
  if (!bin.converted) {
    bin.converted = true;
    bin.first_converted = other.first_converted;
    bin.last_converted = other.last_converted;
    for (int k = 0; k < 2; ++k) bin.least[k] = other.least[k], bin.most[k] = other.most[k];
    return;
  }
  if (before(other.first_converted, bin.first_converted))
    bin.first_converted = other.first_converted;
  if (before(bin.last_converted, other.last_converted)) bin.last_converted = other.last_converted;
  for (int k = 0; k < 2; ++k) {
    if (value_of(other.least[k], k) < value_of(bin.least[k], k)) bin.least[k] = other.least[k];
    if (value_of(other.most[k], k) > value_of(bin.most[k], k)) bin.most[k] = other.most[k];
  }
}

void FrequencyBins::make_room(double f) {
  constexpr auto kSpan = static_cast<std::int64_t>(kBins / 2);
  // The lower edge of the lowest used bin and the upper edge of the highest, stretched to take in
  // f.
  const double low = std::min(f, static_cast<double>(lowest_) * width_);
  const double high = std::max(f, static_cast<double>(highest_ + 1) * width_);
  // The least doubling of the width that brings the records and f within half of the bins, so
  // that a quarter of them stays free on either side.
  int k = 0;
  // With width 1, bins 0 to 2000 used and f = 5000, this is 5000 / 2046, about 2.44, so k = 2 and
  // the width becomes 4. The 2 taken off allows for bins only partly covered at the ends.
  const double needed = (high - low) / width_ / static_cast<double>(kSpan - 2);
  if (needed > 1) k = static_cast<int>(std::ceil(std::log2(needed)));
  for (;; ++k) {
    // The estimate is checked against the bins really touched, here 1251 of the 2048 allowed, and
    // raised if it falls short.
    const double w = std::ldexp(width_, k);
    if (std::floor(high / w) - std::floor(low / w) + 1 <= static_cast<double>(kSpan)) break;
  }
  const double width = std::ldexp(width_, k);
  const auto index_f = static_cast<std::int64_t>(std::floor(f / width));
  const std::int64_t lowest = std::min(coarser(lowest_, k), index_f);
  const std::int64_t highest = std::max(coarser(highest_, k), index_f);
  // Centres the used bins: for indices 0 to 1250 the base is -(4096 - 1251) / 2 = -1422.
  const std::int64_t base =
      lowest - (static_cast<std::int64_t>(kBins) - (highest - lowest + 1)) / 2;
  std::vector<Bin> bins(kBins);
  for (std::int64_t i = lowest_; i <= highest_; ++i) {
    // The old grid is still needed here, so the members are replaced only after the loop. Up to
    // 2^k old bins fall into one new bin and are merged there.
    const Bin& bin = bins_[static_cast<std::size_t>(i - base_)];
    if (bin.used) take(bins[static_cast<std::size_t>(coarser(i, k) - base)], bin);
  }
  bins_ = std::move(bins);
  width_ = width;
  base_ = base;
  lowest_ = lowest;
  highest_ = highest;
}

void FrequencyBins::add(const DrawnRecord& record) {
  const double f = record.frequency;
  if (!any_) {
    any_ = true;
    bins_.assign(kBins, Bin{});
    // The first record gets the finest width and the middle of the bins: f = 1000 has index
    // 16384000, and base_ lies 2048 below it.
    width_ = finest_width(f);
    lowest_ = highest_ = static_cast<std::int64_t>(std::floor(f / width_));
    base_ = lowest_ - static_cast<std::int64_t>(kBins / 2);
  }
  const double q = std::floor(f / width_);
  // Compared as doubles, because with a very fine width the quotient can be too large for a 64-bit
  // integer.
  if (!(q >= static_cast<double>(base_) && q < static_cast<double>(base_) + kBins)) make_room(f);
  // Worked out afresh, since make_room may have changed width_.
  const auto i = static_cast<std::int64_t>(std::floor(f / width_));
  lowest_ = std::min(lowest_, i);
  highest_ = std::max(highest_, i);
  take(bins_[static_cast<std::size_t>(i - base_)], record);
}

std::size_t FrequencyBins::bins_used() const {
  std::size_t n = 0;
  for (const Bin& b : bins_) n += b.used;
  return n;
}

std::vector<DrawnRecord> FrequencyBins::in_order(Series series) const {
  std::vector<DrawnRecord> out;
  if (!any_) return out;
  // Bins cover separate, rising ranges, so sorting within each bin is enough to order the whole
  // result.
  for (std::int64_t i = lowest_; i <= highest_; ++i) {
    const Bin& bin = bins_[static_cast<std::size_t>(i - base_)];
    if (!bin.used) continue;
    DrawnRecord kept[4];
    std::size_t n = 0;
    switch (series) {
      case Series::kEnds:
        kept[n++] = bin.first;
        kept[n++] = bin.last;
        break;
      case Series::kResistance:
      case Series::kReactance: {
        // Without a converted record these slots hold only default values, which would be drawn as
        // a record at frequency 0.
        if (!bin.converted) continue;
        const int k = series == Series::kResistance ? 0 : 1;
        kept[n++] = bin.first_converted;
        kept[n++] = bin.least[k];
        kept[n++] = bin.most[k];
        kept[n++] = bin.last_converted;
        break;
      }
      case Series::kMagnitude:
        kept[n++] = bin.first;
        kept[n++] = bin.least[2];
        kept[n++] = bin.most[2];
        kept[n++] = bin.last;
        break;
    }
    // In frequency order; four at most, so by insertion.
    for (std::size_t j = 1; j < n; ++j)
      for (std::size_t k = j; k > 0 && before(kept[k], kept[k - 1]); --k)
        std::swap(kept[k], kept[k - 1]);
    // One record can fill several slots, and a bin with a single record fills them all with it.
    // Sorting has brought such copies together, so comparing neighbours keeps one of each.
    for (std::size_t j = 0; j < n; ++j)
      if (j == 0 || kept[j].number != kept[j - 1].number) out.push_back(kept[j]);
  }
  return out;
}

}  // namespace gamtool
