/*
 * Foretells what the run will make of a .GAM file, from its name and from its records.
 * kelvor_name_problem takes the name through the steps of a typed answer and compares the outcome
 * with the name itself. RecordWarnings must be given the records in file order, because add
 * compares each with the one before; it keeps the first stop, the first colliding pair and a
 * count. warnings turns that state into text and leaves it unchanged.
 */
#include "gamtool/gam_warnings.h"

#include <charconv>

#include "app/conversion_run.h"
#include "app/record_step.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "gamtool/gam_records.h"
#include "gamtool/shortest_text.h"
#include "textio/answer.h"
#include "textio/full_path.h"

namespace gamtool {

namespace {

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Gives the shortest decimal text that reads back as the same double, at most 24 characters, so
// the buffer is large enough.
std::string double_text(double value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

constexpr const char* kNameRule =
    "kelvor's file names have at most 8 characters before .GAM, no blank at either end, and "
    "no control character or \" * + , : ; < = > ? [ \\ ] |";

}  // namespace

// Gives the first reason found, or an empty string. The separator set is passed with its length,
// 3, because it ends in a NUL that a plain literal would lose.
std::string kelvor_name_problem(std::string_view name) {
  const std::string upper_name = ascii_upper(name);
  if (!upper_name.ends_with(".GAM")) return "kelvor's input files end in .GAM";
  // The answer that names the file is the name itself, as the user types it.
  std::string text;
  // A separator in a host name would be one in kelvor's path too.
  if (name.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos ||
      !kelvor::cut_answer(name, text))
    return kNameRule;
  const std::string answer = kelvor::apply_default_suffix(kelvor::normalise_file_name(text));
  kelvor::FullPath path;
  try {
    // Errors raised here are the refusal of the name, and nothing else.
    const kelvor::SpeculativeWork quietly;
    path = kelvor::build_full_path(answer);
  } catch (const kelvor::SpeculativeFault&) {
    return kNameRule;
  }
  // "C:\" and the one component, which must be the name itself.
  const std::string component = path.text.substr(3);
  // A name that was shortened or altered on the way to the path no longer equals its upper-cased
  // self, so this one comparison refuses it without a check for each rule.
  if (path.last_has_wildcard || component != upper_name) return kNameRule;
  const std::string stem = component.substr(0, component.find('.'));
  if (stem == "NUL" || stem == "CON") return "kelvor opens its device " + stem + " for that name";
  return {};
}

namespace {

// The computation's result, which nothing needs.
struct Unused {
  void at_conversion() {}
  void put(float, kelvor::Impedance, float) {}
};

}  // namespace

void RecordWarnings::add(const ReflectionPoint& record, double exact_frequency_mhz) {
  ++records_;
  // The run ends at its first error, so later records are not computed, but the frequency check
  // below still sees them.
  if (stop_record_ == 0) {
    const float values[kelvor::kRecordFields] = {record.frequency_mhz, record.magnitude,
                                                 record.angle_degrees};
    try {
      // kelvor's run's step on the record: its errors are noted, nothing else.
      const kelvor::SpeculativeWork quietly;
      Unused unused;
      kelvor::convert_values(reference_, values, unused);
    } catch (const kelvor::SpeculativeFault& e) {
      kelvor::reset_floating_point();
      stop_record_ = records_;
      stop_error_ = e.number;
      stop_ = record;
    }
  }
  // Differing exact values are required so that a frequency truly repeated in the file is not
  // reported. For example, 100.000001 and 100.000002 both become the single 100 and count. The
  // first record has no neighbour to compare with.
  if (records_ > 1 && record.frequency_mhz == last_.frequency_mhz &&
      exact_frequency_mhz != last_exact_) {
    // Later pairs only raise the count. records_ already includes this record, so a collision
    // found at record 5 stores 4, the earlier of the two.
    if (collapsed_++ == 0) {
      first_collapse_ = records_ - 1;
      collapse_frequency_ = record.frequency_mhz;
      collapse_exact_[0] = last_exact_;
      collapse_exact_[1] = exact_frequency_mhz;
    }
  }
  // Replaced only after the comparison above, which needs the previous record's values.
  last_ = record;
  last_exact_ = exact_frequency_mhz;
}

std::vector<std::string> RecordWarnings::warnings() const {
  std::vector<std::string> warnings;
  if (stop_record_ != 0) {
    std::string what = "kelvor's run stops at record " + std::to_string(stop_record_) + " (" +
                       shortest_single_text(stop_.frequency_mhz) +
                       " MHz): " + std::string(error_name(stop_error_));
    // At this point the real part of G is 1 and the imaginary part 0, so the divisor (1 - gr)^2 +
    // gi^2 is zero.
    if (stop_.magnitude == 1 && stop_.angle_degrees == 0) what += " (|G| = 1 at angle 0)";
    what += stop_record_ == 1   ? std::string("; its table holds no record")
            : stop_record_ == 2 ? std::string("; its table holds the record before it")
                                : "; its table holds the " + std::to_string(stop_record_ - 1) +
                                      " records before it";
    warnings.push_back(what);
  }
  if (collapsed_ > 0) {
    std::string what = "records " + std::to_string(first_collapse_) + " and " +
                       std::to_string(first_collapse_ + 1) + " both have the frequency " +
                       shortest_single_text(collapse_frequency_) + " MHz in kelvor's singles, " +
                       double_text(collapse_exact_[0]) + " and " + double_text(collapse_exact_[1]) +
                       " MHz in the file";
    // The count is of records that match their predecessor: three in a row with one single and
    // differing exact values give 2.
    if (collapsed_ > 1) {
      what += "; " + std::to_string(collapsed_) +
              " records have the single frequency of the record before them so";
    }
    warnings.push_back(what);
  }
  return warnings;
}

}  // namespace gamtool
