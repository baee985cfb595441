// What an engineer reads off a sweep of records in frequency order: where
// it is matched best, the bands where its VSWR stays within a limit, and its
// resonances, where X changes sign.  Pure: the points go in one at a time,
// in frequency order (rising, or falling throughout), and the summary keeps
// a few values and at most kListed bands and resonances, whatever the
// sweep's length.
#pragma once

#include <cstddef>
#include <vector>

#include "gamtool/reflection_figures.h"

namespace gamtool {

// One record of kelvor's table: the singles read and computed.
struct SummaryPoint {
  float frequency = 0, magnitude = 0, r = 0, x = 0;
  std::size_t record = 0;  // 1-based, in the file
};

// A band where VSWR <= the limit: its edges in MHz, each interpolated
// linearly in frequency between the neighbouring records where |G| crosses
// (N - 1) / (N + 1), or the lowest or highest record of the sweep, where the
// band may go on beyond it (open below, open above).
struct VswrBand {
  double low = 0, high = 0;
  bool open_below = false, open_above = false;
  double width() const { return high - low; }
};

// A resonance: X changes sign between neighbouring records, at the
// frequency and with the R interpolated linearly where X is 0 (or at a
// record whose X is 0, with its R).
struct Resonance {
  double frequency = 0, r = 0;
  bool rising = false;  // X goes from - to + as the frequency rises
};

class SweepSummary {
 public:
  static constexpr std::size_t kListed = 1000;

  // requires vswr_limit >= 1
  explicit SweepSummary(double vswr_limit);

  // The next point of the sweep.  requires the points in frequency order
  void add(const SummaryPoint& point);
  // After the last point: the bands and resonances in rising frequency.
  void finish();

  std::size_t points() const { return points_; }
  // requires points() > 0
  float lowest_frequency() const;
  float highest_frequency() const;
  // The record of the least |G| (of the lowest frequency among equals);
  // requires points() > 0
  const SummaryPoint& minimum() const { return minimum_; }
  const std::vector<VswrBand>& bands() const { return bands_; }
  const std::vector<Resonance>& resonances() const { return resonances_; }
  // Those found beyond the kListed kept.
  std::size_t bands_not_listed() const { return bands_not_listed_; }
  std::size_t resonances_not_listed() const { return resonances_not_listed_; }

 private:
  bool inside(const SummaryPoint& p) const;
  // Where |G| crosses the limit between two neighbours.
  double edge(const SummaryPoint& a, const SummaryPoint& b) const;
  void band_found(double from, double to, bool from_end, bool to_end);
  void resonance_found(double frequency, double r, bool rising);
  void take_resonance(const SummaryPoint& p);

  double vswr_limit_, gamma_limit_;
  std::size_t points_ = 0;
  SummaryPoint first_, previous_, minimum_;
  int direction_ = 0;  // +1 rising frequencies, -1 falling, 0 not yet told
  // The band the sweep is in, from where.
  bool in_band_ = false;
  double band_from_ = 0;
  bool band_from_start_ = false;
  // The last point whose X is not 0, and the first after it whose X is.
  bool has_signed_ = false, has_zero_ = false;
  SummaryPoint signed_, zero_;
  std::vector<VswrBand> bands_;
  std::vector<Resonance> resonances_;
  std::size_t bands_not_listed_ = 0, resonances_not_listed_ = 0;
};

}  // namespace gamtool
