/*
 * Explains in words where a reading departs from what the file seems to say. findings_of first
 * passes each field to check_field, then looks at how the reading ended, converts the complete
 * records again to find faults and odd results, and finally looks for bytes after the end byte.
 * These passes add to one Report, which works out line numbers and sorts by offset at the end, so
 * the passes need not run in file order.
 */
#include "gamtool/check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "errors/run_error.h"
#include "textio/number_format.h"
#include "textio/number_scan.h"

namespace gamtool {

namespace {

constexpr char kEndOfFileByte = 0x1A;

// Where a field's number ends and what follows it: the conversion ignores
// tabs, line feeds and carriage returns.
struct NumberShape {
  bool has_digit = false;  // the number has a digit at all
  bool trailing = false;   // something other than tabs and line feeds follows it
};

// Scans the text again to learn where the number ends. A fault in that scan gives a shape with
// both flags false; check_field calls this only for fields that converted without error.
NumberShape shape_of(std::string_view text, float) {
  NumberShape s;
  std::size_t end;
  try {
    kelvor::SpeculativeWork quietly;
    end = kelvor::scan_single(text).end;
  } catch (const kelvor::SpeculativeFault&) {
    return s;
  }
  // A letter A to F counts as a digit only after an ampersand. Without one, find gives npos, which
  // is not below i, so the E of an exponent does not count.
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

class Report {
 public:
  explicit Report(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') line_feeds_.push_back(i);
    }
  }
  void add(std::size_t offset, std::string what) {
    const auto before = std::lower_bound(line_feeds_.begin(), line_feeds_.end(), offset);
    findings_.push_back(
        {offset, static_cast<std::size_t>(before - line_feeds_.begin()) + 1, std::move(what)});
  }
  std::vector<Finding> take() {
    // Findings at the same offset stay in the order they were added. The list is moved out, so
    // take is meant to be called once, last.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return std::move(findings_);
  }

 private:
  std::vector<std::size_t> line_feeds_;
  std::vector<Finding> findings_;
};

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out += shown_text(text);
  out += '"';
  return out;
}

// Where the field is in the run: the reference impedance or a field of a record.
std::string place_of(std::size_t index) {
  if (index == 0) return "reference impedance";
  // Index 0 is the reference, so records start at index 1: index 5 gives 4 / 3 + 1 = record 2, and
  // 4 % 3 = 1, its magnitude.
  const std::size_t record = (index - 1) / kRecordFields + 1;
  return "record " + std::to_string(record) + " " +
         field_name(static_cast<unsigned>((index - 1) % kRecordFields));
}

void check_field(std::string_view bytes, const ReadField& f, std::size_t index, Report& report) {
  const std::string place = place_of(index);
  // A line feed alone does not end a line for kelvor: the field goes on.
  const std::size_t lf = f.text.find('\n');
  if (lf != std::string::npos) {
    // The finding should point at the line feed itself, so the raw bytes of the field are searched
    // for one without a carriage return before it. In "50", LF, "60", CR, LF the search stops at
    // byte 2 and not at the closing pair.
    std::size_t at = f.offset;
    while (at < f.next && !(bytes[at] == '\n' && (at == 0 || bytes[at - 1] != '\r'))) ++at;
    std::string what = "line end is LF only: " + quoted(f.text);
    what += f.error == 0 ? " reads as " + number_text(f.value) : " cannot be read";
    report.add(at, what + " (" + place + ")");
  }
  // A failed field has no value to describe, so the checks below are left out. The line feed
  // finding above can still come with this one.
  if (f.error != 0) {
    report.add(f.offset, place + " " + quoted(f.text) + ": " + std::string(error_name(f.error)) +
                             ": the run stops here");
    return;
  }
  const NumberShape s = shape_of(f.text, f.value);
  // At most one of these findings is made per field, and their order matters: an empty text also
  // has no digit, and text after a tab can also count as trailing, so the more telling message is
  // tested first.
  if (f.text.empty()) {
    report.add(f.offset, place + " is an empty field: kelvor reads 0");
  } else if (!s.has_digit) {
    report.add(f.offset, place + " " + quoted(f.text) + " is no number: kelvor reads 0");
  } else if (f.text.find('\t') != std::string::npos) {
    report.add(f.offset, place + " " + quoted(f.text) +
                             ": a tab does not separate fields: kelvor reads " +
                             number_text(f.value));
  } else if (s.trailing) {
    report.add(f.offset, place + " " + quoted(f.text) + " has trailing text: kelvor reads " +
                             number_text(f.value));
  }
}

}  // namespace

std::string shown_text(std::string_view text) {
  std::string out;
  // The unsigned type matters: as negative signed values, bytes from 0x80 up would pass the test
  // for control bytes and be escaped. Here they are copied unchanged, which keeps multi-byte
  // characters whole.
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\u23CE";
    } else if (c == '\t') {
      out += "\u21E5";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string number_text(float value) {
  const kelvor::NumberText text = kelvor::format_single(value);
  std::string_view t = text.view();
  if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
  return std::string(t);
}

// The reading must come from these same bytes, since its offsets are used as indexes into them.
std::vector<Finding> findings_of(std::string_view bytes, const GamRead& read) {
  Report report(bytes);
  for (std::size_t i = 0; i < read.fields.size(); ++i)
    check_field(bytes, read.fields[i], i, report);

  // The end of the reading.
  if (read.error == kelvor::kInputPastEnd) {
    // The missing field itself is not in the list. Six fields are the reference, one full record
    // and two more: (6 - 1) % 3 = 2, so record 2 has 2 of its 3 fields.
    const std::size_t have = read.fields.empty() ? 0 : (read.fields.size() - 1) % kRecordFields;
    std::string what;
    if (read.fields.empty()) {
      what = "no reference impedance";
    } else {
      what = "record " + std::to_string(read.complete_records() + 1) + " has " +
             std::to_string(have) + " of its 3 fields";
      if (have == 1 && read.fields.back().text.empty())
        what += " (an empty line after the last record)";
    }
    report.add(read.error_offset, what + ": the table ends with \"Input past end of file\"");
  }

  // The records: those that end the run, those of no physical meaning, and
  // frequencies that become the same single.
  if (read.has_reference()) {
    const float z0 = read.reference();
    // The loop goes on after the first fault so that later faults are reported too, worded as not
    // reached. Only the first one is said to end the run.
    bool stopped = false;
    std::unordered_map<std::uint32_t, std::size_t> first_of_frequency;
    for (std::size_t i = 0; i < read.complete_records(); ++i) {
      const ReadField& freq = read.field(i, 0);
      const float m = read.field(i, 1).value;
      const std::string record =
          "record " + std::to_string(i + 1) + " (" + number_text(freq.value) + " MHz)";
      const Converted c = convert_record(z0, m, read.field(i, 2).value);
      if (c.error != 0) {
        std::string what = record + ": " + std::string(error_name(c.error));
        if (std::fabs(m) == 1 && c.error != kelvor::kIllegalFunctionCall)
          what += " (|\u0393| = 1 at angle 0)";
        what += stopped ? ", not reached: the run has ended before"
                        : " ends the run; the records after it are lost";
        stopped = true;
        report.add(freq.offset, what);
      } else if (c.r < 0 || std::fabs(m) > 1) {
        report.add(freq.offset, record + " gives R = " + number_text(c.r) + " (|\u0393| = " +
                                    number_text(m) + (std::fabs(m) > 1 ? " > 1)" : ")"));
      }
      // Minus zero compares equal to zero and is replaced by it, so both have the same key. The
      // comparison is of singles, not texts: 100 and 100.0 collide. emplace keeps the first entry,
      // so a third duplicate still names the first record.
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(freq.value == 0 ? 0.0f : freq.value);
      const auto [it, added] = first_of_frequency.emplace(bits, i + 1);
      if (!added) {
        report.add(freq.offset, record + ": frequency " + quoted(freq.text) +
                                    " is the same single as record " + std::to_string(it->second) +
                                    "'s (duplicate rows)");
      }
    }
  }

  // A 1A hex byte ends the data for good: whatever follows it is never read.
  const std::size_t eof = bytes.find(kEndOfFileByte);
  // An end byte that is the last byte of the file hides nothing and gives no finding. In 20 bytes
  // with the end byte at offset 11, 20 - 11 - 1 = 8 bytes are lost.
  if (eof != std::string_view::npos && eof + 1 < bytes.size()) {
    report.add(eof, "byte 1A ends the data: the " + std::to_string(bytes.size() - eof - 1) +
                        " bytes after it are never read");
  }
  return report.take();
}

}  // namespace gamtool
