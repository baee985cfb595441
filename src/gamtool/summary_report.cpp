/*
 * Turns one input into a FileSummary and renders that as text or JSON. summarise_file and
 * summarise_bytes differ only in the Opening they hand to summarise, which may call it twice: the
 * sweep is fed during the first reading while the frequencies run one way, and refilled from a
 * sorted store once they do not. Records outside the table are counted but kept out of the sweep,
 * and the sweep is finished on both paths that return true. summary_text and put_summary_json then
 * read the summary without changing it, testing has_reference and points() before they use what
 * depends on them.
 */
#include "gamtool/summary_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "gamtool/export_text.h"
#include "gamtool/gam_records.h"
#include "gamtool/reflection_figures.h"

namespace gamtool {

namespace {

// Opens the input of a reading, its first or its second.
using Opening = std::function<bool(GamReader&, std::string&)>;

SummaryPoint point_of(const GamRecord& r) {
  return {r.frequency(), r.magnitude(), r.r, r.x, r.number};
}

// Breaks a tie by record number, so equal frequencies come in the order of the file: records 7 and
// 3 at 14 MHz sort as 3, 7.
bool stable_by_frequency(const SummaryPoint& a, const SummaryPoint& b) {
  return a.frequency < b.frequency || (a.frequency == b.frequency && a.record < b.record);
}

// True also covers an input that stopped in an error, which then stands in s.error; on false, s
// may be partly filled. It must come in fresh, since the sweep and not_converted are added to and
// not reset first.
bool summarise(const Opening& open, FileSummary& s, std::string& reason) {
  GamReader reader;
  if (!open(reader, reason)) return false;
  FieldRead z0;
  s.has_reference = reader.reference(z0);
  if (!s.has_reference) {
    s.error = reader.reading_error();
    // Finished with no point in it, because put_summary_json still asks the sweep for its bands
    // and resonances.
    s.sweep.finish();
    return true;
  }
  s.z0 = z0.value;
  // The first reading: the sweep as it comes while it is in order, kept
  // besides where the input cannot be read again.
  const bool keep = !reader.can_read_again();
  std::vector<SummaryPoint> kept;
  bool too_many = false, ordered = true;
  int direction = 0;
  float last = 0;
  std::size_t points = 0;
  GamRecord record;
  while (reader.next(record)) {
    if (!record.in_table) {
      ++s.not_converted;
      continue;
    }
    const SummaryPoint p = point_of(record);
    // The first change of frequency fixes the direction; equal neighbours give a product of 0 and
    // stay in order. For 10, 10, 20, 15 the direction becomes 1 at 20, then 15 gives -5, and
    // ordered stays false from there on.
    if (ordered && points != 0) {
      if (direction == 0 && p.frequency != last) direction = p.frequency > last ? 1 : -1;
      ordered = direction * (p.frequency - last) >= 0;
    }
    if (ordered) s.sweep.add(p);
    if (keep && !too_many) {
      // The store may hold exactly kMostSorted records; one more sets too_many. That matters only
      // if the sweep proves out of order, so the reading goes on.
      too_many = kept.size() == kMostSorted;
      if (!too_many) kept.push_back(p);
    }
    last = p.frequency;
    ++points;
  }
  s.error = reader.stop().error;
  s.stop_record = reader.stop().record;
  // The record in which the reading broke off never passed through the loop, so it is counted
  // here.
  if (reader.reading_error() != 0) ++s.not_converted;
  if (!ordered) {
    const auto refuse = [&] {
      reason = "its " + std::to_string(points) +
               " records are out of frequency order and more than the " +
               std::to_string(kMostSorted) + " that can be sorted";
      return false;
    };
    if (keep) {
      if (too_many) return refuse();
    } else {
      // The second reading: the records of the table into the store.
      if (points > kMostSorted) return refuse();
      // The new reader takes the same steps as the first, reference before records; s.z0 keeps the
      // value of the first reading.
      GamReader again;
      if (!open(again, reason) || !again.reference(z0)) return false;
      // The loop below stops at the first record outside the table where the first reading skipped
      // it, which relies on no record of the table coming after such a one.
      kept.reserve(points);
      while (again.next(record) && record.in_table) kept.push_back(point_of(record));
    }
    std::stable_sort(kept.begin(), kept.end(), stable_by_frequency);
    // The sweep already holds the records up to the first one out of order, so it is replaced
    // before the sorted ones go in; otherwise those would be counted twice.
    s.sweep = SweepSummary(s.vswr_limit);
    for (const SummaryPoint& p : kept) s.sweep.add(p);
  }
  s.sweep.finish();
  return true;
}

// A double for people: 7 significant digits, as kelvor's numbers have.
std::string decimal(double v) {
  // The longest text %.7g gives a finite value is 14 characters, as in -1.234567e+308, so the
  // buffer has room to spare.
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", v);
  return text;
}

std::string figure_text(const Figure& f) {
  if (f.kind == Figure::Kind::kValue) return decimal(f.value);
  return f.kind == Figure::Kind::kInfinite ? "infinite" : "undefined";
}

std::string not_converted_text(const FileSummary& s) {
  if (s.error == 0) return "every record converted";
  const std::string error(error_name(s.error));
  if (s.stop_record == 0)
    return "not converted: every record, the reference impedance gives " + error;
  std::string text = "not converted: record " + std::to_string(s.stop_record) + " (" + error + ")";
  // The count includes the stopping record itself: 1 adds nothing, 2 means one more follows, and 5
  // reads "and the 4 records after it".
  if (s.not_converted == 2) text += " and the record after it";
  if (s.not_converted > 2)
    text += " and the " + std::to_string(s.not_converted - 1) + " records after it";
  return text;
}

}  // namespace

bool summarise_file(const std::string& path, FileSummary& summary, std::string& reason) {
  return summarise([&](GamReader& reader, std::string& why) { return reader.open(path, why); },
                   summary, reason);
}

// The bytes must stay valid until the call returns, since a sweep out of order may open them
// again.
bool summarise_bytes(std::string_view bytes, FileSummary& summary, std::string& reason) {
  return summarise(
      [&](GamReader& reader, std::string&) {
        reader.open_bytes(bytes);
        return true;
      },
      summary, reason);
}

std::string summary_text(std::string_view name, const FileSummary& s) {
  const SweepSummary& w = s.sweep;
  std::string text(name);
  text += ": ";
  if (!s.has_reference) return text + not_converted_text(s) + "\n";
  if (w.points() == 0) {
    text += "no record in kelvor's table, Z0 = " + number_text(s.z0) + " ohm\n";
  } else {
    text += count_of(w.points(), "record", "records") + ", " + number_text(w.lowest_frequency()) +
            " to " + number_text(w.highest_frequency()) + " MHz, Z0 = " + number_text(s.z0) +
            " ohm\n";
    const SummaryPoint& m = w.minimum();
    const ReflectionFigures f = reflection_figures(m.magnitude, 0);
    // The magnitude can carry a sign, so |G| is printed through fabs.
    text += "  minimum |G| = " + number_text(std::fabs(m.magnitude)) + " at " +
            number_text(m.frequency) + " MHz (record " + std::to_string(m.record) + "): VSWR " +
            figure_text(f.vswr) + "\n  there return loss " + figure_text(f.return_loss_db) +
            " dB, R = " + number_text(m.r) + " ohm, X = " + number_text(m.x) + " ohm\n";
    const std::string limit = "VSWR <= " + decimal(s.vswr_limit);
    if (w.bands().empty()) text += "  no band with " + limit + "\n";
    for (const VswrBand& b : w.bands()) {
      // A band open at an end was cut off by the records running out and not by the limit, so its
      // width is a lower bound and is marked "at least".
      text += "  " + limit + " from " + decimal(b.low) + " MHz" +
              (b.open_below ? " (the lowest record)" : "") + " to " + decimal(b.high) + " MHz" +
              (b.open_above ? " (the highest record)" : "") + ": " + decimal(b.width()) +
              " MHz wide" + (b.open_below || b.open_above ? " at least" : "") + "\n";
    }
    if (w.bands_not_listed() != 0)
      text += "  and " + count_of(w.bands_not_listed(), "band", "bands") + " more\n";
    if (w.resonances().empty()) text += "  no resonance: X does not change sign\n";
    for (const Resonance& r : w.resonances()) {
      text += "  resonance at " + decimal(r.frequency) + " MHz: R = " + decimal(r.r) + " ohm, X " +
              (r.rising ? "rising" : "falling") + " through 0\n";
    }
    if (w.resonances_not_listed() != 0) {
      text += "  and " + count_of(w.resonances_not_listed(), "resonance", "resonances") + " more\n";
    }
  }
  return text + "  " + not_converted_text(s) + "\n";
}

// Appends one object with no newline or separator after it, which leaves joining several to the
// caller. The top-level keys are the same for every input; null or an empty array stands where
// there is nothing to give.
void put_summary_json(std::string& out, std::string_view name, const FileSummary& s) {
  const SweepSummary& w = s.sweep;
  const auto number = [&](double v) { put_json_figure(out, Figure::of(v)); };
  out += "{\"file\": ";
  put_json_string(out, name);
  out += ", \"z0\": ";
  if (s.has_reference) {
    put_kelvor_json(out, s.z0);
  } else {
    out += "null";
  }
  out += ", \"vswr_limit\": ";
  number(s.vswr_limit);
  out += ", \"records\": " + std::to_string(w.points());
  if (w.points() == 0) {
    out += ", \"lowest_mhz\": null, \"highest_mhz\": null, \"minimum\": null";
  } else {
    out += ", \"lowest_mhz\": ";
    put_kelvor_json(out, w.lowest_frequency());
    out += ", \"highest_mhz\": ";
    put_kelvor_json(out, w.highest_frequency());
    const SummaryPoint& m = w.minimum();
    const ReflectionFigures f = reflection_figures(m.magnitude, 0);
    out += ",\n \"minimum\": {\"record\": " + std::to_string(m.record) + ", \"freq_mhz\": ";
    put_kelvor_json(out, m.frequency);
    out += ", \"gamma_mag\": ";
    put_kelvor_json(out, std::fabs(m.magnitude));
    out += ", \"vswr\": ";
    put_json_figure(out, f.vswr);
    out += ", \"return_loss_db\": ";
    put_json_figure(out, f.return_loss_db);
    out += ", \"r_ohm\": ";
    put_kelvor_json(out, m.r);
    out += ", \"x_ohm\": ";
    put_kelvor_json(out, m.x);
    out += "}";
  }
  out += ",\n \"bands\": [";
  for (std::size_t i = 0; i < w.bands().size(); ++i) {
    const VswrBand& b = w.bands()[i];
    // The comma goes in front of each element but the first, so an empty list stays [].
    out += i == 0 ? "{\"low_mhz\": " : ", {\"low_mhz\": ";
    number(b.low);
    out += ", \"high_mhz\": ";
    number(b.high);
    out += ", \"width_mhz\": ";
    number(b.width());
    out += std::string(", \"open_below\": ") + (b.open_below ? "true" : "false") +
           ", \"open_above\": " + (b.open_above ? "true" : "false") + "}";
  }
  out += "], \"bands_not_listed\": " + std::to_string(w.bands_not_listed());
  out += ",\n \"resonances\": [";
  for (std::size_t i = 0; i < w.resonances().size(); ++i) {
    const Resonance& r = w.resonances()[i];
    out += i == 0 ? "{\"freq_mhz\": " : ", {\"freq_mhz\": ";
    number(r.frequency);
    out += ", \"r_ohm\": ";
    number(r.r);
    out += std::string(", \"x_slope\": \"") + (r.rising ? "rising" : "falling") + "\"}";
  }
  out += "], \"resonances_not_listed\": " + std::to_string(w.resonances_not_listed());
  out += ",\n \"not_converted\": ";
  // Null means that every record converted. Otherwise "records" counts the stopping record too: a
  // stop at record 12 of 20 gives 9.
  if (s.error == 0) {
    out += "null";
  } else {
    out += "{\"error\": ";
    put_json_string(out, error_name(s.error));
    out += ", \"record\": " + std::to_string(s.stop_record) +
           ", \"records\": " + std::to_string(s.not_converted) + "}";
  }
  out += "}";
}

}  // namespace gamtool
