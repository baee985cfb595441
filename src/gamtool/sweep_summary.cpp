#include "gamtool/sweep_summary.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace gamtool {

namespace {

double size_of(const SummaryPoint& p) { return std::fabs(static_cast<double>(p.magnitude)); }

// The point of a straight line through (a, ya) and (b, yb) where it takes y,
// as a fraction of the way from a to b.
double fraction(double ya, double yb, double y) { return ya == yb ? 0 : (ya - y) / (ya - yb); }

double between(double a, double b, double t) { return a + t * (b - a); }

}  // namespace

SweepSummary::SweepSummary(double vswr_limit)
    : vswr_limit_(vswr_limit), gamma_limit_(size_of_vswr(vswr_limit)) {
  assert(vswr_limit >= 1);
}

float SweepSummary::lowest_frequency() const {
  return direction_ < 0 ? previous_.frequency : first_.frequency;
}
float SweepSummary::highest_frequency() const {
  return direction_ < 0 ? first_.frequency : previous_.frequency;
}

bool SweepSummary::inside(const SummaryPoint& p) const {
  // As the VSWR column of export has it: in doubles from the single, a value below |G| = 1.
  const double size = size_of(p);
  return size < 1 && vswr_of(size) <= vswr_limit_;
}

double SweepSummary::edge(const SummaryPoint& a, const SummaryPoint& b) const {
  return between(a.frequency, b.frequency, fraction(size_of(a), size_of(b), gamma_limit_));
}

void SweepSummary::band_found(double from, double to, bool from_end, bool to_end) {
  if (bands_.size() == kListed) {
    ++bands_not_listed_;
    return;
  }
  bands_.push_back({from, to, from_end, to_end});
}

void SweepSummary::resonance_found(double frequency, double r, bool rising) {
  if (resonances_.size() == kListed) {
    ++resonances_not_listed_;
    return;
  }
  resonances_.push_back({frequency, r, rising});
}

void SweepSummary::take_resonance(const SummaryPoint& p) {
  if (p.x == 0) {
    if (has_signed_ && !has_zero_) {
      has_zero_ = true;
      zero_ = p;
    }
    return;
  }
  if (has_signed_ && (p.x > 0) != (signed_.x > 0)) {
    // Rising in the order of the sweep; finish() turns it for a falling one.
    const bool rising = p.x > 0;
    if (has_zero_) {
      resonance_found(zero_.frequency, zero_.r, rising);
    } else {
      const double t = fraction(signed_.x, p.x, 0);
      resonance_found(between(signed_.frequency, p.frequency, t), between(signed_.r, p.r, t),
                      rising);
    }
  }
  has_signed_ = true;
  has_zero_ = false;
  signed_ = p;
}

void SweepSummary::add(const SummaryPoint& p) {
  if (points_ == 0) {
    first_ = minimum_ = p;
    in_band_ = inside(p);
    band_from_ = p.frequency;
    band_from_start_ = true;
  } else {
    if (direction_ == 0 && p.frequency != previous_.frequency)
      direction_ = p.frequency > previous_.frequency ? 1 : -1;
    assert(direction_ * (p.frequency - previous_.frequency) >= 0);
    if (size_of(p) < size_of(minimum_) ||
        (size_of(p) == size_of(minimum_) && p.frequency < minimum_.frequency))
      minimum_ = p;
    const bool in = inside(p);
    if (in != in_band_) {
      const double at = edge(previous_, p);
      if (in) {
        band_from_ = at;
        band_from_start_ = false;
      } else {
        band_found(band_from_, at, band_from_start_, false);
      }
      in_band_ = in;
    }
  }
  take_resonance(p);
  previous_ = p;
  ++points_;
}

void SweepSummary::finish() {
  if (points_ != 0 && in_band_) band_found(band_from_, previous_.frequency, band_from_start_, true);
  in_band_ = false;
  if (direction_ >= 0) return;
  // A falling sweep: its bands and resonances in rising frequency.
  std::reverse(bands_.begin(), bands_.end());
  for (VswrBand& b : bands_) {
    std::swap(b.low, b.high);
    std::swap(b.open_below, b.open_above);
  }
  std::reverse(resonances_.begin(), resonances_.end());
  for (Resonance& r : resonances_) r.rising = !r.rising;
}

}  // namespace gamtool
