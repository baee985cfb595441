/*
 * Condenses a sweep, one record at a time, into the counts, extremes and point sets a chart is
 * drawn from. digest_records sets the call order: the reference, then add for each record, then
 * finish. In add, a record without G gets no further than the counts and examples, one without a
 * frequency goes on the chart alone, and one with both also feeds the bins, value sketches,
 * extremes and markers. The first 1000 placed records are held as they are; one more moves them
 * all to a bit grid per kind, and in_order answers from the bins from then on.
 */
#include "gamtool/sweep_digest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace gamtool {

// Scales a point outside the unit circle back to the rim and keeps its direction: (3, 4) has size
// 5 and becomes (0.6, 0.8).
void on_chart(double& re, double& im) {
  const double square = re * re + im * im;
  if (square > 1) {
    const double size = std::sqrt(square);
    re /= size, im /= size;
  }
}

void GammaGrid::mark_cell(int column, int row) {
  if (column < 0 || row < 0 || column >= kCells || row >= kCells) return;
  // The bits are allocated by the first cell inside the grid, so a kind without records costs no
  // grid memory. Column 70 is bit 6 of word 1.
  if (bits_.empty()) bits_.assign(std::size_t{kCells} * kRowWords, 0);
  bits_[static_cast<std::size_t>(row) * kRowWords + column / 64] |= std::uint64_t{1}
                                                                    << (column % 64);
}

void GammaGrid::mark(double re, double im) {
  const auto cell = [](double v) {
    // Maps -1..1 to cells 0..999: 0 falls in cell 500, and 1 would give 1000, which the clamp
    // brings back to 999. The imaginary part is negated below because rows count downwards.
    return std::clamp(static_cast<int>(std::floor((v + 1) / 2 * kCells)), 0, kCells - 1);
  };
  mark_cell(cell(re), cell(-im));
}

bool GammaGrid::marked(int column, int row) const {
  if (bits_.empty()) return false;
  return (this->row(row)[column / 64] >> (column % 64) & 1) != 0;
}

// The radius must lie in 0..63: the shifts by d and 64 - d reach only the neighbouring words, and
// a shift by 64 is undefined.
GammaGrid GammaGrid::widened(int radius) const {
  GammaGrid out;
  if (bits_.empty()) return out;
  out.bits_.assign(bits_.size(), 0);
  // Each row spread sideways by every half-width the disc has, then the rows of the disc's
  // height joined, each at the half-width of its distance.
  std::vector<std::vector<std::uint64_t>> spread(static_cast<std::size_t>(radius) + 1,
                                                 std::vector<std::uint64_t>(bits_.size(), 0));
  for (int w = 0; w <= radius; ++w) {
    std::vector<std::uint64_t>& s = spread[static_cast<std::size_t>(w)];
    for (int r = 0; r < kCells; ++r) {
      const std::uint64_t* in = row(r);
      std::uint64_t* o = &s[static_cast<std::size_t>(r) * kRowWords];
      for (int k = 0; k < kRowWords; ++k) {
        std::uint64_t v = in[k];
        for (int d = 1; d <= w; ++d) {
          // Bits move up (to higher columns) and down, across the words' edges.
          v |= in[k] << d | in[k] >> d;
          // A bit leaving one word enters the next: column 63 shifted by 1 arrives as bit 0 of
          // word 1.
          if (k > 0) v |= in[k - 1] >> (64 - d);
          if (k + 1 < kRowWords) v |= in[k + 1] << (64 - d);
        }
        o[k] = v;
      }
    }
  }
  for (int r = 0; r < kCells; ++r) {
    std::uint64_t* o = &out.bits_[static_cast<std::size_t>(r) * kRowWords];
    for (int dy = -radius; dy <= radius; ++dy) {
      const int from = r + dy;
      if (from < 0 || from >= kCells) continue;
      // The disc narrows with the distance: radius 3 gives half-widths 3, 2, 2, 0 for rows 0, 1,
      // 2, 3 away.
      const int w = static_cast<int>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
      const std::uint64_t* in =
          &spread[static_cast<std::size_t>(w)][static_cast<std::size_t>(from) * kRowWords];
      for (int k = 0; k < kRowWords; ++k) o[k] |= in[k];
    }
  }
  // Nothing beyond the last column of a row.
  const int spare = kRowWords * 64 - kCells;
  // With 16 words for 1000 cells, 24 bits are spare; the mask keeps the low 40 bits of the last
  // word, clearing what the upward shifts pushed past column 999.
  if (spare > 0) {
    for (int r = 0; r < kCells; ++r)
      out.bits_[static_cast<std::size_t>(r) * kRowWords + kRowWords - 1] &=
          ~std::uint64_t{0} >> spare;
  }
  return out;
}

SweepDigest::SweepDigest(Panel panel, std::vector<double> marker_frequencies) : panel_(panel) {
  for (double f : marker_frequencies) markers_.push_back({f, std::nullopt});
}

void SweepDigest::reference(float z0) {
  has_reference_ = true;
  reference_ = z0;
}

void SweepDigest::no_reference(int error) {
  has_reference_ = false;
  stop_ = {error, 0, 0, 0};
}

namespace {

// G as read: the magnitude times the cosine and the sine of the angle the
// computation works with where the record converts; else of the degrees read,
// reduced to a turn (an angle too large for kelvor's sine still has a place).
std::pair<double, double> gamma_of(const GamRecord& r) {
  // The sign is kept here, so a negative magnitude places the point half a turn round.
  const double m = r.magnitude();
  if (r.error == 0) {
    const double a = r.angle_radians;
    return {m * std::cos(a), m * std::sin(a)};
  }
  const double a =
      std::fmod(static_cast<double>(r.angle_degrees()), 360.0) * std::numbers::pi / 180;
  return {m * std::cos(a), m * std::sin(a)};
}

}  // namespace

void SweepDigest::add(const GamRecord& record, bool complete) {
  if (!complete) {
    // A record cut short is only stored; it enters neither the counts nor the chart.
    incomplete_ = record;
    return;
  }
  ++records_;
  const bool frequency_read = record.fields[0].error == 0;
  const bool gamma_read = record.fields[1].error == 0 && record.fields[2].error == 0;
  if (!frequency_read || !gamma_read) {
    ++unread_;
    if (unread_examples_.size() < kExamples) {
      // Names the first field that failed, in the order frequency, magnitude, angle.
      const int field = !frequency_read ? 0 : record.fields[1].error != 0 ? 1 : 2;
      unread_examples_.push_back({record.number, field, record.fields[field].error});
    }
  }
  // The record that stops the run is the first one kelvor's table does not hold.
  const bool stops = !record.in_table && !apart_seen_;
  // Set before the return below, so if the first record outside the table has no readable G,
  // stopper_ stays empty and no later record takes its place.
  if (!record.in_table) apart_seen_ = true;
  if (!gamma_read) return;

  DrawnRecord d;
  d.number = record.number;
  d.frequency = record.frequency();
  d.size = std::fabs(record.magnitude());
  std::tie(d.gamma_re, d.gamma_im) = gamma_of(record);
  d.converted = record.error == 0;
  d.r = record.r;
  d.x = record.x;
  d.in_table = record.in_table;
  d.has_frequency = frequency_read;
  const Kind kind = d.in_table ? kInTable : kApart;
  ++placed_[kind];
  if (stops) stopper_ = d;
  if (d.size > 1) {
    // The test for 0 lets the first such record replace the default largest_, which stands for no
    // record.
    if (beyond_rim_ == 0 || d.size > largest_.size) largest_ = d;
    ++beyond_rim_;
  }

  // The records themselves while they are few; past that, their cells on the grid.
  const auto mark = [&](const DrawnRecord& r) {
    double re = r.gamma_re, im = r.gamma_im;
    on_chart(re, im);
    grids_[r.in_table ? kInTable : kApart].mark(re, im);
  };
  if (!dense_ && kept_.size() == kKeptRecords) {
    dense_ = true;
    for (const DrawnRecord& r : kept_) mark(r);
    kept_.clear();
    kept_.shrink_to_fit();
  }
  if (dense_)
    mark(d);
  else
    kept_.push_back(d);

  if (!frequency_read) return;
  // The bins are fed from the first record on, not just once dense_ is set, so the change to the
  // grid loses nothing in_order needs.
  bins_[kind].add(d);
  if (!has_frequencies_) {
    has_frequencies_ = true;
    lowest_ = highest_ = d.frequency;
  }
  lowest_ = std::min<double>(lowest_, d.frequency);
  highest_ = std::max<double>(highest_, d.frequency);
  const auto value = [&](std::size_t series, double v) {
    values_[series].add(v);
    // The strict comparisons here and below leave a tie with the earlier record.
    if (!least_[series] || v < least_[series]->value) least_[series] = Extreme{v, d};
    if (!greatest_[series] || v > greatest_[series]->value) greatest_[series] = Extreme{v, d};
  };
  switch (panel_) {
    case Panel::kResistanceReactance:
      // R and X are used only where the record converted; the other panels need just the size, so
      // unconverted records count there too.
      if (d.converted) {
        value(0, d.r);
        value(1, d.x);
      }
      break;
    case Panel::kReturnLoss: value(0, return_loss_db(d.size)); break;
    case Panel::kVswr: value(0, vswr_of(d.size)); break;
  }
  if (!least_size_ || d.size < least_size_->size) least_size_ = d;
  for (Marker& m : markers_) {
    // With 100 wanted, 99 followed by 101 keeps 99, as an equal distance does not replace the
    // record.
    if (!m.record || std::fabs(d.frequency - m.wanted) < std::fabs(m.record->frequency - m.wanted))
      m.record = d;
  }
}

void SweepDigest::finish(const RunStop& stop) { stop_ = stop; }

std::vector<DrawnRecord> SweepDigest::in_order(Kind kind, Series series) const {
  if (dense_) return bins_[kind].in_order(series);
  std::vector<DrawnRecord> out;
  for (const DrawnRecord& r : kept_) {
    if ((r.in_table ? kInTable : kApart) != kind || !r.has_frequency) continue;
    if ((series == Series::kResistance || series == Series::kReactance) && !r.converted) continue;
    out.push_back(r);
  }
  std::sort(out.begin(), out.end(), before);
  return out;
}

void digest_records(GamReader& reader, SweepDigest& digest) {
  FieldRead z0;
  if (!reader.reference(z0)) {
    digest.no_reference(reader.stop().error);
    digest.finish(reader.stop());
    return;
  }
  digest.reference(z0.value);
  GamRecord record;
  while (reader.next(record)) digest.add(record);
  // The record whose fields the reading ended in.
  if (reader.reading_error() != 0) digest.add(record, false);
  // The stop is asked for after the last record, when the reader has run to its end.
  digest.finish(reader.stop());
}

}  // namespace gamtool
