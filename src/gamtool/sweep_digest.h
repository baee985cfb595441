// What a picture needs of a sweep, gathered from its records one at a time,
// in their order, in memory of a fixed size whatever their number and the
// order of their frequencies: the counts and the stop of kelvor's run, the
// records themselves while they are few, else their reflection coefficients
// marked on a grid and their frequency bins; the sketch of the panel's values
// for its axis; the record of the least |G| and those nearest to the marked
// frequencies.  Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamtool/frequency_bins.h"
#include "gamtool/gam_records.h"
#include "gamtool/reflection_figures.h"
#include "gamtool/value_range.h"

namespace gamtool {

// The right-hand panel of the picture: R and X, return loss or VSWR against frequency.
enum class Panel { kResistanceReactance, kReturnLoss, kVswr };

// The cells of the Smith chart that hold a record, on a square grid over the
// unit circle, a bit each.
class GammaGrid {
 public:
  static constexpr int kCells = 1000;
  static constexpr int kRowWords = (kCells + 63) / 64;
  // G on the chart (|G| <= 1)
  void mark(double re, double im);
  void mark_cell(int column, int row);     // cells beyond the grid are left out
  bool marked(int column, int row) const;  // row 0 at the top (+j)
  bool empty() const { return bits_.empty(); }
  // The cells of a row, column 0 in the lowest bit of its first word.
  // requires !empty()
  const std::uint64_t* row(int r) const { return &bits_[static_cast<std::size_t>(r) * kRowWords]; }
  // The cells within the radius of a marked one, as a disc of cells about each.
  GammaGrid widened(int radius) const;

 private:
  std::vector<std::uint64_t> bits_;  // kCells rows of kRowWords, made by the first mark
};

// Where G lies on the chart: G itself, or on the rim beyond |G| = 1.
void on_chart(double& re, double& im);

// Of the two kinds of record drawn: those of kelvor's table, and those it
// does not hold (from the record that stops its run on).
enum Kind { kInTable = 0, kApart = 1 };

class SweepDigest {
 public:
  // The records kept as themselves, each drawn as a point: beyond them the
  // picture is drawn from the grid and the bins.
  static constexpr std::size_t kKeptRecords = 1000;
  static constexpr std::size_t kExamples = 3;

  SweepDigest() : SweepDigest(Panel::kResistanceReactance, {}) {}
  SweepDigest(Panel panel, std::vector<double> marker_frequencies);

  // The reference impedance, or the error of its reading.
  void reference(float z0);
  void no_reference(int error);
  // Each record as the reader gives it; the last with complete false where
  // the reading ended in its fields.
  void add(const GamRecord& record, bool complete = true);
  void finish(const RunStop& stop);

  Panel panel() const { return panel_; }
  bool has_reference() const { return has_reference_; }
  float reference_ohms() const { return reference_; }
  const RunStop& stop() const { return stop_; }

  // Records given, and how they are drawn.
  std::uint64_t records() const { return records_; }
  std::uint64_t placed() const { return placed_[kInTable] + placed_[kApart]; }  // G read
  std::uint64_t placed(Kind kind) const { return placed_[kind]; }
  std::uint64_t beyond_rim() const { return beyond_rim_; }  // |G| > 1
  const DrawnRecord& largest() const { return largest_; }   // of the greatest |G|, if beyond_rim
  // Records whose G or frequency could not be read: not on the chart, or on
  // the chart alone.
  struct Unread {
    std::uint64_t number;
    int field;  // 0 frequency, 1 magnitude, 2 angle
    int error;
  };
  std::uint64_t unread() const { return unread_; }
  const std::vector<Unread>& unread_examples() const { return unread_examples_; }
  // The record whose fields the reading ended in (Input past end of file), if any.
  std::optional<GamRecord> incomplete() const { return incomplete_; }
  // The record that stops kelvor's run, where its G was read.
  const std::optional<DrawnRecord>& stopper() const { return stopper_; }

  // The records themselves, in their order, while there are at most
  // kKeptRecords with G read; dense() once there are more.
  bool dense() const { return dense_; }
  const std::vector<DrawnRecord>& kept() const { return kept_; }
  const GammaGrid& grid(Kind kind) const { return grids_[kind]; }
  // The records of a kind with a frequency, for a series, in frequency order:
  // every one while they are kept, else those of the bins.
  std::vector<DrawnRecord> in_order(Kind kind, Series series) const;

  // The frequencies of the records drawn on the panel.
  bool has_frequencies() const { return has_frequencies_; }
  double lowest_frequency() const { return lowest_; }
  double highest_frequency() const { return highest_; }
  // The panel's values: R then X, or the one of return loss or VSWR.
  std::size_t value_series() const { return panel_ == Panel::kResistanceReactance ? 2 : 1; }
  const ValueSketch& values(std::size_t series) const { return values_[series]; }
  // The records of the least and the greatest value of a series.
  struct Extreme {
    double value;
    DrawnRecord record;
  };
  const std::optional<Extreme>& least_value(std::size_t series) const { return least_[series]; }
  const std::optional<Extreme>& greatest_value(std::size_t series) const {
    return greatest_[series];
  }

  // The least |G| (with a frequency), and the records nearest to the marked frequencies.
  const std::optional<DrawnRecord>& least_size() const { return least_size_; }
  struct Marker {
    double wanted;
    std::optional<DrawnRecord> record;
  };
  const std::vector<Marker>& markers() const { return markers_; }

 private:
  Panel panel_;
  bool has_reference_ = false;
  float reference_ = 0;
  RunStop stop_;
  std::uint64_t records_ = 0, beyond_rim_ = 0, unread_ = 0;
  std::uint64_t placed_[2] = {0, 0};
  DrawnRecord largest_;
  std::vector<Unread> unread_examples_;
  std::optional<GamRecord> incomplete_;
  bool apart_seen_ = false;
  std::optional<DrawnRecord> stopper_, least_size_;
  bool dense_ = false;
  std::vector<DrawnRecord> kept_;
  GammaGrid grids_[2];
  FrequencyBins bins_[2];
  bool has_frequencies_ = false;
  double lowest_ = 0, highest_ = 0;
  ValueSketch values_[2];
  std::optional<Extreme> least_[2], greatest_[2];
  std::vector<Marker> markers_;
};

// Every record of an opened reader into the digest, and the run's stop.
void digest_records(GamReader& reader, SweepDigest& digest);

}  // namespace gamtool
