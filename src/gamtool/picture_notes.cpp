/*
 * Puts a sweep's digest into words and draws nothing. notes_of adds its notes in a fixed order,
 * from the state of kelvor's table to the density of the drawing, and each passes through one
 * lambda that puts the prefix before it. The bands it names come from sizes_in_order, which the
 * plot also uses for its shading, so words and picture agree. The values axis passed in has to be
 * the one drawn, because the cut-off values are counted against it.
 */
#include "gamtool/picture_notes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gamtool/export_text.h"

namespace gamtool {

namespace {

// The leading space is part of the unit, so callers append it straight to the number.
constexpr const char* kOhms = " \xCE\xA9";

// A derived figure or an interpolated frequency, in 4 or 6 significant digits.
std::string figure(double v, int digits = 4) {
  // Infinity gets a word of its own, as printf would write "inf"; callers then leave out the unit.
  // With 4 digits 13.9794 reads 13.98.
  if (std::isinf(v)) return v > 0 ? "infinite" : "-infinite";
  char b[32];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

std::string mhz(float f) { return number_text(f) + " MHz"; }

const char* field_name(int field) {
  return field == 0 ? "frequency" : field == 1 ? "magnitude" : "angle";
}

std::string series_name(Panel panel, std::size_t series) {
  switch (panel) {
    case Panel::kResistanceReactance: return series == 0 ? "R" : "X";
    case Panel::kReturnLoss: return "return loss";
    case Panel::kVswr: return "VSWR";
  }
  return "";
}

std::string value_text(Panel panel, double v) {
  switch (panel) {
    case Panel::kResistanceReactance: return number_text(static_cast<float>(v)) + kOhms;
    case Panel::kReturnLoss: return figure(v) + (std::isinf(v) ? "" : " dB");
    case Panel::kVswr: return figure(v);
  }
  return "";
}

// Where a value is infinite.
std::string infinite_because(Panel panel) {
  // Return loss, -20 log10 |G|, has no bound as |G| falls to 0; VSWR, (1 + |G|) / (1 - |G|), has
  // none as |G| rises to 1.
  return panel == Panel::kReturnLoss ? "|\xCE\x93| = 0" : "|\xCE\x93| \xE2\x89\xA5 1";
}

std::string record_figures(const DrawnRecord& r) {
  std::string t = "record " + std::to_string(r.number) + " at " + mhz(r.frequency) + ": ";
  if (r.converted) t += "R " + number_text(r.r) + kOhms + ", X " + number_text(r.x) + kOhms + ", ";
  t += std::string(kGamma) + " " + number_text(r.size) + ", VSWR " + figure(vswr_of(r.size)) +
       ", return loss " + figure(return_loss_db(r.size)) +
       (std::isinf(return_loss_db(r.size)) ? "" : " dB");
  if (!r.in_table) t += " (not in kelvor's table)";
  return t;
}

}  // namespace

std::string marker_name(std::size_t index) {
  // Room for M, the 20 digits of the largest 64-bit number and the terminating zero.
  char b[24];
  std::snprintf(b, sizeof b, "M%zu", index + 1);
  return b;
}

std::string title_of(std::string_view name, const SweepDigest& digest) {
  return std::string(name) + ": " + count_of(digest.records(), "record", "records");
}

std::vector<std::pair<double, double>> sizes_in_order(const SweepDigest& digest) {
  std::vector<DrawnRecord> both = digest.in_order(kInTable, Series::kMagnitude);
  const std::vector<DrawnRecord> apart = digest.in_order(kApart, Series::kMagnitude);
  // Kept as an index, taken before the insert: the insert changes size() and can invalidate
  // iterators.
  const std::size_t middle = both.size();
  both.insert(both.end(), apart.begin(), apart.end());
  // The merge needs each half already sorted by before. It is stable, so where records tie, the
  // one in kelvor's table comes first.
  std::inplace_merge(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(middle), both.end(),
                     before);
  std::vector<std::pair<double, double>> points;
  points.reserve(both.size());
  for (const DrawnRecord& r : both) points.emplace_back(r.frequency, r.size);
  return points;
}

std::vector<PictureNote> notes_of(const SweepDigest& d, std::string_view prefix, double vswr,
                                  const Axis& values) {
  std::vector<PictureNote> notes;
  const auto say = [&](std::string text, bool about_the_table) {
    notes.push_back({std::string(prefix) + text, about_the_table});
  };
  const RunStop& stop = d.stop();
  // Without a reference this is the sole note, and the ones below are not reached.
  if (!d.has_reference()) {
    say("no reference impedance: " + std::string(error_name(stop.error)) +
            "; kelvor's table has no line",
        true);
    return notes;
  }

  // Where kelvor's table ends, and what lies after it.
  if (stop.error != 0) {
    std::string t = "kelvor's table stops at record " + std::to_string(stop.record);
    if (d.stopper() && d.stopper()->has_frequency) t += " (" + mhz(d.stopper()->frequency) + ")";
    t += ": " + std::string(error_name(stop.error));
    // The field count is told only when the incomplete record is the very one that stopped the
    // table.
    if (d.incomplete() && d.incomplete()->number == stop.record) {
      t += ", the record has " + count_of(d.incomplete()->fields_read, "field", "fields") + " of 3";
    }
    // The test keeps the unsigned subtraction from wrapping. With 7 records and a stop at record
    // 5, 2 come after it; with a stop at record 7, none.
    const std::uint64_t after = d.records() > stop.record ? d.records() - stop.record : 0;
    // The plot draws its cross under this same condition, so the note must not promise one without
    // a stopper.
    if (d.stopper()) t += "; drawn as \xC3\x97";
    if (after == 1) t += "; the record after it is not in kelvor's table, drawn pale";
    if (after > 1)
      t += "; the " + std::to_string(after) +
           " records after it are not in kelvor's table, drawn pale";
    say(t, true);
  }

  // Fields that do not read.
  if (d.unread() != 0) {
    std::string t = count_of(d.unread(), "record has a field that does not read: ",
                             "records have a field that does not read: ");
    const auto& examples = d.unread_examples();
    for (std::size_t i = 0; i < examples.size(); ++i) {
      const auto& e = examples[i];
      t += (i ? "; " : "") + std::string("record ") + std::to_string(e.number) + ", its " +
           field_name(e.field) + " (" + std::string(error_name(e.error)) + "), " +
           (e.field == 0 ? "on the Smith chart only" : "not drawn");
    }
    // The examples can be fewer than the records counted: 5 unread with 3 examples ends in "and 2
    // more".
    if (d.unread() > examples.size())
      t += "; and " + std::to_string(d.unread() - examples.size()) + " more";
    say(t, false);
  }

  // |G| beyond the rim.
  if (d.beyond_rim() != 0) {
    const DrawnRecord& r = d.largest();
    // The record with the largest |G| may itself have no readable frequency, so the place is named
    // only if there is one.
    std::string where = number_text(r.size) + (r.has_frequency ? " at " + mhz(r.frequency) : "");
    say(d.beyond_rim() == 1 ? "1 record has " + std::string(kGamma) + " > 1 (" + where +
                                  "): drawn on the rim of the chart"
                            : std::to_string(d.beyond_rim()) + " records have " + kGamma +
                                  " > 1 (up to " + where + "): drawn on the rim of the chart",
        false);
  }

  // Values beyond the panel's axis.
  for (std::size_t s = 0; s < d.value_series(); ++s) {
    const Beyond b = beyond(d.values(s), values.low, values.high);
    const std::string name = series_name(d.panel(), s);
    const auto clipped = [&](std::uint64_t n, const std::optional<SweepDigest::Extreme>& e,
                             const char* edge, const char* way) {
      // An extreme is optional, and it is dereferenced below, so a count alone is not enough.
      if (n == 0 || !e) return;
      std::string t = name + " of " + count_of(n, "record", "records") + " beyond the " + edge +
                      " of the axis, cut off there (";
      // An infinite value is explained by its cause instead of by one record's frequency. For
      // finite ones, "up to" or "down to" appears only with several records, since a single
      // record's value is exact.
      if (std::isinf(e->value))
        t += "infinite where " + infinite_because(d.panel());
      else
        t += (n == 1 ? "" : way) + value_text(d.panel(), e->value) + " at " +
             mhz(e->record.frequency);
      say(t + ")", false);
    };
    clipped(b.above, d.greatest_value(s), "top", "up to ");
    clipped(b.below, d.least_value(s), "bottom", "down to ");
  }

  // The bands inside the VSWR circle.
  if (vswr > 0 && d.has_frequencies()) {
    // The bands are sought in |G|, not in VSWR: a VSWR of 2 becomes (2 - 1) / (2 + 1), shown as
    // 0.3333.
    const std::vector<Band> bands = bands_within(sizes_in_order(d), size_of_vswr(vswr));
    std::string t = "VSWR \xE2\x89\xA4 " + figure(vswr) + " (" + kGamma + " \xE2\x89\xA4 " +
                    figure(size_of_vswr(vswr)) + ")";
    if (bands.empty()) {
      t += ": nowhere in the sweep";
    } else {
      t += bands.size() == 1 ? ": " : " in " + std::to_string(bands.size()) + " bands: ";
      // Limits the length of the note: of 6 bands, 4 are written out and the rest become "and 2
      // more".
      constexpr std::size_t kShown = 4;
      for (std::size_t i = 0; i < bands.size() && i < kShown; ++i) {
        const Band& b = bands[i];
        // A band can be a single frequency, which reads "at" instead of a range from a number to
        // itself. Six digits keep close band edges apart: 14.0625 would read 14.06 in four.
        t += (i ? ", " : "") +
             (b.low == b.high ? "at " + figure(b.low, 6)
                              : figure(b.low, 6) + " to " + figure(b.high, 6)) +
             " MHz";
      }
      if (bands.size() > kShown) t += ", and " + std::to_string(bands.size() - kShown) + " more";
    }
    say(t, false);
  }

  // The marked records.
  for (std::size_t i = 0; i < d.markers().size(); ++i) {
    const auto& m = d.markers()[i];
    std::string t = marker_name(i) + ", nearest " + figure(m.wanted, 7) + " MHz: ";
    // A marker that found no record still gets its note; the plot skips its mark, and the
    // numbering of the others does not shift.
    t += m.record ? record_figures(*m.record) : "no record with a frequency";
    say(t, false);
  }
  // Tells the reader that dense points and lines are drawn by cell and by column, no longer record
  // by record.
  if (d.dense()) {
    say(count_of(d.placed(), "record", "records") +
            " drawn per pixel: on the Smith chart each cell that holds one, joined in frequency "
            "order; on the panel each column from its least to its greatest value",
        false);
  }
  return notes;
}

}  // namespace gamtool
