// The records of a sweep, in any order and of any number, reduced in memory
// of a fixed size to what a picture of them in frequency order shows.  The
// frequencies are cut into kBins bins of one width, a power of two, which
// doubles whenever the records spread beyond the bins (once it has grown,
// the records span more than a quarter of the bins).  Each bin keeps, of the records that fall
// into it, the first and the last in frequency order and those of the least
// and the greatest R, X and |G|: joined in frequency order, they draw each
// column of pixels as all of the records would (its first value, its least,
// its greatest, its last).  Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gamtool {

// One record as a picture draws it.
struct DrawnRecord {
  std::uint64_t number = 0;  // 1-based
  float frequency = 0;
  float size = 0;                     // |G|: the magnitude read, without its sign
  double gamma_re = 0, gamma_im = 0;  // G as read (beyond the rim where |G| > 1)
  float r = 0, x = 0;
  bool converted = false;  // r and x are kelvor's
  bool in_table = false;   // kelvor's table holds its line
  bool has_frequency = false;
};

// Frequency order: by frequency, records in their order where it is equal.
inline bool before(const DrawnRecord& a, const DrawnRecord& b) {
  return a.frequency < b.frequency || (a.frequency == b.frequency && a.number < b.number);
}

// What a line is drawn of: the ends alone (the Smith chart, whose points are
// drawn apart), R, X or |G| (and what follows from it: return loss, VSWR).
enum class Series { kEnds, kResistance, kReactance, kMagnitude };

class FrequencyBins {
 public:
  static constexpr std::size_t kBins = 4096;

  // requires record.has_frequency
  void add(const DrawnRecord& record);
  bool empty() const { return !any_; }
  // The records kept for a series, in frequency order; only converted ones
  // for R and X.
  std::vector<DrawnRecord> in_order(Series series) const;
  // The width of a bin in MHz.
  double width() const { return width_; }
  // The bins that hold records, from the lowest to the highest.
  std::size_t bins_used() const;

 private:
  struct Bin {
    bool used = false, converted = false;
    DrawnRecord first, last;  // of all records
    DrawnRecord first_converted, last_converted;
    DrawnRecord least[3], most[3];  // R and X (converted), |G|
  };
  static void take(Bin& bin, const DrawnRecord& record);
  static void take(Bin& bin, const Bin& other);
  // Widens and moves the bins so that they hold the frequency f.
  void make_room(double f);

  std::vector<Bin> bins_;
  bool any_ = false;
  double width_ = 0;
  std::int64_t base_ = 0;  // the index of bins_[0]: bins_[i] holds [base_ + i, +1) widths
  std::int64_t lowest_ = 0, highest_ = 0;  // the indices of the bins used
};

}  // namespace gamtool
