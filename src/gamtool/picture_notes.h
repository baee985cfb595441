// What the picture of a sweep says in words: its title, and the notes under
// it on what kelvor's table holds and what the charts cannot show as they
// are (records after the stop, fields that do not read, |G| beyond the rim,
// values beyond the axis), the marked records and the bands inside the VSWR
// circle.  Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gamtool/chart.h"
#include "gamtool/sweep_digest.h"

namespace gamtool {

// |Γ| in the words of a picture.
inline constexpr const char* kGamma = "|\xCE\x93|";

// "SAMPLE.GAM: 7 records" (the name already made text).
std::string title_of(std::string_view name, const SweepDigest& digest);

struct PictureNote {
  std::string text;
  bool about_the_table;  // what kelvor's table holds: shown as a warning
};

// The notes of one sweep; each begins with prefix (the file's name where
// the picture has several).  vswr is the circle's VSWR, 0 for none; the
// values axis is the panel's.
std::vector<PictureNote> notes_of(const SweepDigest& digest, std::string_view prefix, double vswr,
                                  const Axis& values);

// The points (frequency, |G|) of a sweep in frequency order, of both kinds.
std::vector<std::pair<double, double>> sizes_in_order(const SweepDigest& digest);

// The markers' names: "M1", "M2"...
std::string marker_name(std::size_t index);

}  // namespace gamtool
