#include "gamtool/check.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

#include "errors/run_error.h"
#include "gamtool/export_text.h"
#include "gamtool/field_bytes.h"
#include "gamtool/gam_records.h"
#include "gamtool/lossless_noise.h"
#include "gamtool/messages.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"

namespace gamtool {

namespace {

// Where a field's number ends and what follows it: the conversion ignores
// tabs, line feeds and carriage returns.
struct NumberShape {
  bool has_digit = false;  // the number has a digit at all
  bool trailing = false;   // something other than tabs and line feeds follows it
};

// The shape of a field text that scans without an error, its number ending at end.
NumberShape shape_of(std::string_view text, std::size_t end) {
  NumberShape s;
  for (std::size_t i = 0; i < end && i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') s.has_digit = true;
    // Hexadecimal digits count after a radix prefix.
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
      s.has_digit = s.has_digit || text.find('&') < i;
  }
  for (std::size_t i = end; i < text.size(); ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') s.trailing = true;
  }
  return s;
}

const char* field_name(unsigned k) {
  static const char* const kNames[kRecordFields] = {"frequency", "magnitude", "angle"};
  return kNames[k];
}

// The field a finding is about, put in words only for a finding: most fields
// have none.
struct FieldPlace {
  std::size_t record;  // 1-based; 0 for the reference impedance
  unsigned field;      // of the record
  std::string text() const {
    if (record == 0) return "reference impedance";
    return "record " + std::to_string(record) + " " + field_name(field);
  }
};

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += shown_text(text);
  out += '"';
  return out;
}

// The start of a long text, for a message.
std::string quoted_start(std::string_view text) {
  constexpr std::size_t kShown = 16;
  if (text.size() <= kShown) return quoted(text);
  return quoted(text.substr(0, kShown)) + "\u2026";
}

// The reading of one file: its fields and records as the reader gives them,
// their bytes as the watch measured them, and the findings of each record
// handed on in the order of their offsets once the record is done.
class Checker {
 public:
  Checker(GamReader& reader, FieldBytesWatch& watch, const FindingSink& found)
      : reader_(reader), watch_(watch), found_(found) {}

  void run() {
    FieldRead z0;
    FieldBytes z0_bytes;
    const bool has_reference = reader_.reference(z0);
    if (watch_.take(z0_bytes)) check_field(z0, z0_bytes, {0, 0});
    if (has_reference) check_reference(z0, z0_bytes);
    flush();
    GamRecord record;
    FieldBytes bytes[kRecordFields];
    bool more = has_reference;
    while (more) {
      more = reader_.next(record);
      for (unsigned k = 0; k < record.fields_read; ++k) {
        [[maybe_unused]] const bool measured = watch_.take(bytes[k]);
        assert(measured);
        check_field(record.fields[k], bytes[k], {record.number, k});
      }
      if (more) check_record(record, bytes[0]);
      flush();
    }
    check_end(has_reference, z0, record);
    flush();
  }

 private:
  void add(std::size_t offset, std::size_t line, Severity severity, std::string what) {
    pending_.push_back({offset, line, severity, std::move(what)});
  }
  void flush() {
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    for (const Finding& f : pending_) found_(f);
    pending_.clear();
  }

  // The place where kelvor's run stops, or a later one it never reaches.
  std::string stop_words(const char* stopping) {
    const bool before = run_stopped_;
    run_stopped_ = true;
    return before ? ", not reached: the run has ended before" : stopping;
  }

  void check_field(const FieldRead& f, const FieldBytes& b, FieldPlace place) {
    const auto at_field = [&](std::string what) {
      add(f.offset, b.line, Severity::kFault, std::move(what));
    };
    // A line feed alone does not end a line for kelvor: the field goes on.
    if (f.text.find('\n') != std::string::npos) {
      std::string what = "line end is LF only: " + quoted(f.text);
      what += f.error == 0 ? " reads as " + number_text(f.value) : " cannot be read";
      add(b.has_bare_line_feed ? b.bare_line_feed : f.offset,
          b.has_bare_line_feed ? b.bare_line_feed_line : b.line, Severity::kFault,
          what + " (" + place.text() + ")");
    }
    // kelvor keeps the first 255 bytes of a field and never looks further.
    const bool long_field = b.length > kelvor::FieldText::kWindow;
    if (long_field) {
      at_field(place.text() + " " + quoted_start(f.text) + " is " + std::to_string(b.length) +
               " bytes long: kelvor reads only its first " +
               std::to_string(kelvor::FieldText::kWindow) +
               (f.error == 0 ? ", as " + number_text(f.value) : std::string()));
    }
    if (f.error != 0) {
      at_field(place.text() + " " + quoted(long_field ? f.text.substr(0, 16) : f.text) + ": " +
               std::string(error_name(f.error)) + stop_words(": the run stops here"));
      return;
    }
    if (long_field) return;
    const NumberShape s = shape_of(f.text, f.end);
    if (f.text.empty()) {
      at_field(place.text() + " is an empty field: kelvor reads 0");
    } else if (!s.has_digit) {
      at_field(place.text() + " " + quoted(f.text) + " is no number: kelvor reads 0");
    } else if (f.text.find('\t') != std::string::npos) {
      at_field(place.text() + " " + quoted(f.text) +
               ": a tab does not separate fields: kelvor reads " + number_text(f.value));
    } else if (s.trailing) {
      at_field(place.text() + " " + quoted(f.text) + " has trailing text: kelvor reads " +
               number_text(f.value));
    } else if (b.zero_bytes != 0) {
      at_field(place.text() + " " + quoted(f.text) + " holds " + std::to_string(b.zero_bytes) +
               (b.zero_bytes == 1 ? " zero byte" : " zero bytes") +
               ", which kelvor passes over: it reads " + number_text(f.value));
    }
  }

  void check_reference(const FieldRead& z0, const FieldBytes& b) {
    z0_ = z0.value;
    if (z0_ > 0) return;
    add(z0.offset, b.line, Severity::kFault,
        "reference impedance " + number_text(z0_) +
            (z0_ == 0 ? " is zero: every R and X of the table is 0"
                      : " is negative: every R and X of the table has its sign turned"));
  }

  void check_record(const GamRecord& r, const FieldBytes& at) {
    const FieldRead& freq = r.fields[0];
    for (const FieldRead& f : r.fields) {
      if (f.error != 0) return;  // the run stops at the field
    }
    // The record in words, only for a finding.
    const auto name = [&] {
      return "record " + std::to_string(r.number) + " (" + number_text(freq.value) + " MHz)";
    };
    const auto at_record = [&](Severity severity, std::string what) {
      add(freq.offset, at.line, severity, std::move(what));
    };
    const float m = r.magnitude();
    const double size = std::fabs(static_cast<double>(m));
    if (r.error != 0) {
      std::string what = name() + ": " + std::string(error_name(r.error));
      if (size == 1 && r.error != kelvor::kIllegalFunctionCall)
        what += " (|\u0393| = 1 at angle 0)";
      at_record(Severity::kFault,
                what + stop_words(" ends the run; the records after it are lost"));
    } else if (z0_ > 0 && r.r < 0) {
      // A lossless point gives R = 0 but for the rounding to singles, which
      // can leave a tiny negative; anything beyond that is no passive load.
      const double bound = lossless_noise_bound(z0_, m, r.angle_radians);
      const std::string gives = name() + " gives R = " + number_text(r.r);
      if (-static_cast<double>(r.r) <= bound) {
        at_record(Severity::kNote, gives + ", the rounding noise of a lossless point (|\u0393| = " +
                                       number_text(m) + ": single precision gives R down to -" +
                                       number_text(static_cast<float>(bound)) + " here)");
      } else {
        at_record(Severity::kFault,
                  gives + " (|\u0393| = " + number_text(m) + (size > 1 ? " > 1)" : ")"));
      }
    }
    // Neighbouring records whose frequencies become one single make two rows
    // of the same frequency.
    if (has_previous_ && freq.value == previous_frequency_) {
      at_record(Severity::kFault, name() + ": frequency " + quoted(freq.text) +
                                      " is the same single as record " +
                                      std::to_string(previous_record_) + "'s (duplicate rows)");
    }
    has_previous_ = true;
    previous_frequency_ = freq.value;
    previous_record_ = r.number;
  }

  void check_end(bool has_reference, const FieldRead& z0, const GamRecord& last) {
    const int error = reader_.reading_error();
    const std::size_t offset = reader_.reading_error_offset();
    if (error == kelvor::kInputPastEnd) {
      std::string what;
      if (!has_reference) {
        what = "no reference impedance";
      } else {
        const unsigned have = last.fields_read;
        what = "record " + std::to_string(last.number) + " has " + std::to_string(have) +
               " of its 3 fields";
        if (have == 1 && last.fields[0].text.empty())
          what += " (an empty line after the last record)";
      }
      add(offset, watch_.line_of(offset), Severity::kFault,
          what + stop_words(": the table ends with \"Input past end of file\""));
    } else if (error != 0 && !(!has_reference && z0.error != 0)) {
      add(offset, watch_.line_of(offset), Severity::kFault,
          "the reading fails: " + std::string(error_name(error)) +
              stop_words(": the table ends here"));
    }
    flush();
    // What lies after the end of the data.
    if (!reader_.read_rest()) {
      add(watch_.bytes_seen(), watch_.line_of(watch_.bytes_seen()), Severity::kFault,
          "the rest of the file cannot be read");
    }
    if (watch_.has_end_byte() && watch_.bytes_after_end_byte() != 0) {
      const std::size_t after = watch_.bytes_after_end_byte();
      const std::string bytes = std::to_string(after) + (after == 1 ? " byte" : " bytes");
      if (watch_.data_after_end_byte()) {
        add(watch_.end_byte(), watch_.end_byte_line(), Severity::kFault,
            "byte 1A ends the data: the " + bytes + " after it are never read");
      } else {
        add(watch_.end_byte(), watch_.end_byte_line(), Severity::kNote,
            "byte 1A ends the data: the " + bytes +
                " after it, blanks and line ends only, are never read");
      }
    }
  }

  GamReader& reader_;
  FieldBytesWatch& watch_;
  const FindingSink& found_;
  std::vector<Finding> pending_;  // of the record being checked
  bool run_stopped_ = false;
  float z0_ = 0;
  bool has_previous_ = false;
  float previous_frequency_ = 0;
  std::size_t previous_record_ = 0;
};

}  // namespace

bool check_file(const std::string& path, const FindingSink& found, std::string& reason) {
  const auto watch = std::make_unique<FieldBytesWatch>();
  GamReader reader;
  if (!reader.open(path, reason, false, watch.get())) return false;
  Checker(reader, *watch, found).run();
  return true;
}

void check_bytes(std::string_view bytes, const FindingSink& found) {
  const auto watch = std::make_unique<FieldBytesWatch>();
  GamReader reader;
  reader.open_bytes(bytes, false, watch.get());
  Checker(reader, *watch, found).run();
}

std::vector<Finding> check_gam(std::string_view bytes) {
  std::vector<Finding> all;
  check_bytes(bytes, [&](const Finding& f) { all.push_back(f); });
  return all;
}

std::string shown_text(std::string_view text) {
  // No UTF-8 sequence holds a line feed or a tab: the pieces between them are shown whole.
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find_first_of("\n\t", from);
    out += shown_name(text.substr(from, at - from));
    if (at == std::string_view::npos) return out;
    out += text[at] == '\n' ? "\u23CE" : "\u21E5";
    from = at + 1;
  }
}

}  // namespace gamtool
