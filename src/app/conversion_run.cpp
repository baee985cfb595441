#include "app/conversion_run.h"

#include "app/program_end.h"
#include "app/record_step.h"
#include "app/run_sites.h"
#include "app/table_ahead.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/line_entry.h"
#include "textio/print.h"
#include "textio/record_reader.h"

namespace kelvor {

namespace {

constexpr std::string_view kInputQuestion =
    "Input file (.GAM assumed) or <Enter> only to end program";
constexpr std::string_view kOutputQuestion = "Output file or <Enter> only to end program";
constexpr std::string_view kDefaultSuffix = ".GAM";
constexpr std::string_view kInputFailure = "Unable to open the input file ";
constexpr std::string_view kOutputFailure = "Unable to open the output file ";

constexpr unsigned kConsole = 0;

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

void convert_records(float z0) {
  RecordReader records(find_channel(kInputChannel), &kRunRecordSites);
  float values[kRecordFields];
  while (records.next(values)) convert_record(z0, values);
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
