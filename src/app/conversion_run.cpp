#include "app/conversion_run.h"

#include "app/program_end.h"
#include "app/reflection.h"
#include "app/run_sites.h"
#include "app/table_ahead.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/line_entry.h"
#include "textio/number_scan.h"
#include "textio/print.h"

namespace kelvor {

namespace {

constexpr std::string_view kInputQuestion =
    "Input file (.GAM assumed) or <Enter> only to end program";
constexpr std::string_view kOutputQuestion = "Output file or <Enter> only to end program";
constexpr std::string_view kDefaultSuffix = ".GAM";
constexpr std::string_view kInputFailure = "Unable to open the input file ";
constexpr std::string_view kOutputFailure = "Unable to open the output file ";

constexpr unsigned kConsole = 0;
constexpr unsigned kInputChannel = 1;
constexpr unsigned kOutputChannel = 2;

void print_empty_line() { print_item(kConsole, "", PrintSeparator::kLineEnd); }

// An empty line, the message with the name, an empty line.
void report_failed_opening(std::string_view message, std::string_view name) {
  print_empty_line();
  print_item(kConsole, message, PrintSeparator::kNothing);
  print_item(kConsole, name, PrintSeparator::kLineEnd);
  print_empty_line();
}

// Opens a channel under the error trap; on a failure the handler reports it
// and false is returned so that the question is asked again.
bool open_under_trap(TrapHandler handler, std::string_view name, unsigned channel,
                     std::uint16_t mode, std::string_view message, RunSite failure_site) {
  try {
    set_error_trap(handler);
    open_channel(name, static_cast<std::uint16_t>(channel), -1, mode);
    clear_error_trap();
    return true;
  } catch (const TrappedError&) {
    at(failure_site);
    report_failed_opening(message, name);
    // Back to the question: the error is done with, and the trap stays off
    // while the question is asked.
    resume_after_trap();
    clear_error_trap();
    return false;
  }
}

// The fields of a record as the input channel gives them.
float read_field(void*, unsigned) {
  float value = 0;
  read_number_field(kInputChannel, value);
  return value;
}

// One record: field(k) gives field k as a single.  The steps of
// convert_record, for its callers with a reader function and for the run's
// loop, which scans the texts of a record that lies in the input buffer
// without a call through a pointer.
template <class Field>
[[gnu::always_inline]] inline void convert_record_with(float z0, Field&& field) {
  float values[kRecordFields];
  for (unsigned k = 0; k < kRecordFields; ++k) {
    at(kFieldSites[k]);
    values[k] = field(k);
  }
  at(kAtConversion);
  const Impedance z = convert_reflection(z0, values[1], values[2]);
  at(kAtDataLine);
  write_number_record(kOutputChannel, values[0], z.r, z.x);
}

[[noreturn]] void finish() {
  at(kAtEndLines);
  print_empty_line();
  print_empty_line();
  at(kAtClose);
  close_all_channels();
  end_program();
}

}  // namespace

std::string normalise_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  std::size_t end = out.find_last_not_of(' ');
  if (end == std::string::npos) return {};
  out.erase(end + 1);
  out.erase(0, out.find_first_not_of(' '));
  return out;
}

void convert_record(float z0, RecordFields fields) {
  convert_record_with(z0, [fields](unsigned k) { return fields.field(fields.state, k); });
}

void convert_records(float z0) {
  Channel& input = find_channel(kInputChannel);
  std::string_view plain[kRecordFields];
  const auto scan_plain = [&plain](unsigned k) { return scan_single(plain[k]).value; };
  // The values of a record read ahead: its fields lay in the input buffer
  // and are short plain numbers, so that neither its reading nor its scans
  // can fail, and nothing of them shows until the record is converted in its
  // turn, each field at its call.  The next record is read so before the
  // computation and the line of this one, so that the work of the two
  // overlaps.
  float ahead[kRecordFields];
  const auto scan_ahead = [&plain, &ahead] { return scan_short_plain(plain, ahead); };
  bool have_ahead = false;
  for (;;) {
    if (have_ahead) {
      const float values[kRecordFields] = {ahead[0], ahead[1], ahead[2]};
      // The next record's texts stay in `plain` when one of them is not short.
      const bool plain_next = read_plain_record(input, plain);
      have_ahead = plain_next && scan_ahead();
      convert_record_with(z0, [&values](unsigned k) { return values[k]; });
      if (plain_next && !have_ahead) convert_record_with(z0, scan_plain);
      continue;
    }
    // A record whose fields all lie in the input buffer is taken in one
    // piece: reading such a field cannot fail, so its texts are converted
    // afterwards, in their order, each at its call.
    if (read_plain_record(input, plain)) {
      have_ahead = scan_ahead();
      if (!have_ahead) convert_record_with(z0, scan_plain);
      continue;
    }
    at(kAtEndTest);
    if (at_end_of_file(kInputChannel) != 0) break;
    convert_record(z0, {read_field, nullptr});
  }
}

std::string apply_default_suffix(std::string name) {
  std::string_view tail = name;
  if (tail.size() > kDefaultSuffix.size()) tail.remove_prefix(tail.size() - kDefaultSuffix.size());
  if (tail != kDefaultSuffix) name += kDefaultSuffix;
  return name;
}

void run_conversion(const RunOptions& options) {
  // The two empty lines that open the dialogue.
  at(kAtStartLines);
  print_empty_line();
  print_empty_line();

  // The input question, until a file opens.
  for (;;) {
    at(kAtInputQuestion);
    std::string answer = ask_line(kInputQuestion);
    if (answer.empty()) finish();
    std::string name = apply_default_suffix(normalise_file_name(answer));
    at(kAtInputOpening);
    if (open_under_trap(TrapHandler::kInputFailure, name, kInputChannel, kInputMode, kInputFailure,
                        kAtInputFailure))
      break;
  }

  // The output question, until a file opens.
  for (;;) {
    at(kAtOutputQuestion);
    std::string answer = ask_line(kOutputQuestion);
    if (answer.empty()) finish();
    std::string name = normalise_file_name(answer);
    at(kAtOutputOpening);
    if (open_under_trap(TrapHandler::kOutputFailure, name, kOutputChannel, kOutputMode,
                        kOutputFailure, kAtOutputFailure)) {
      break;
    }
  }
  end_dialogue();

  // The heading line and the empty line of the table.
  at(kAtHeading);
  write_record(kOutputChannel, {"Freq MHz", "R ohms", "X ohms"});
  at(kAtEmptyTableLine);
  print_item(kOutputChannel, "", PrintSeparator::kLineEnd);

  // The reference impedance, with no end test before it.
  float z0 = 0;
  at(kAtReference);
  read_number_field(kInputChannel, z0);

  // The records, with helper threads where they gain, else by the run alone.
  if (!convert_table_ahead(find_channel(kInputChannel), find_channel(kOutputChannel), z0,
                           options)) {
    convert_records(z0);
  }

  // The end: two empty lines, every channel closed.
  finish();
}

}  // namespace kelvor
