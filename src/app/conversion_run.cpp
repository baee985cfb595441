#include "app/conversion_run.h"

#include "app/reflection.h"
#include "errors/program_end.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/line_entry.h"
#include "textio/print.h"

namespace kelvor {

namespace {

constexpr std::string_view kInputQuestion = "Input file (.GAM assumed) or <Enter> only to end program";
constexpr std::string_view kOutputQuestion = "Output file or <Enter> only to end program";
constexpr std::string_view kDefaultSuffix = ".GAM";
constexpr std::string_view kInputFailure = "Unable to open the input file ";
constexpr std::string_view kOutputFailure = "Unable to open the output file ";

constexpr unsigned kConsole = 0;
constexpr unsigned kInputChannel = 1;
constexpr unsigned kOutputChannel = 2;

// The address of each call of the run, as the fatal report shows it.
constexpr std::uint16_t kRunSegment = 0x1A4E;
enum Site : std::uint16_t {
  kAtStartLines = 0x0023,
  kAtInputQuestion = 0x0041,
  kAtInputOpening = 0x0098,
  kAtInputFailure = 0x00B6,
  kAtOutputQuestion = 0x00E7,
  kAtOutputOpening = 0x0135,
  kAtOutputFailure = 0x0153,
  kAtHeading = 0x0172,
  kAtEmptyTableLine = 0x0199,
  kAtReference = 0x01C0,
  kAtEndTest = 0x01E4,
  kAtFrequency = 0x0203,
  kAtMagnitude = 0x0222,
  kAtAngle = 0x0241,
  kAtConversion = 0x0260,
  kAtDataLine = 0x02A5,
  kAtEndLines = 0x02E0,
  kAtClose = 0x02F6,
};

void at(Site site) { set_call_site({kRunSegment, site}); }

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
bool open_under_trap(TrapHandler handler, std::string_view name, unsigned channel, std::uint16_t mode,
                     std::string_view message, Site failure_site) {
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

std::string apply_default_suffix(std::string name) {
  std::string_view tail = name;
  if (tail.size() > kDefaultSuffix.size()) tail.remove_prefix(tail.size() - kDefaultSuffix.size());
  if (tail != kDefaultSuffix) name += kDefaultSuffix;
  return name;
}

void run_conversion() {
  // 1.
  at(kAtStartLines);
  print_empty_line();
  print_empty_line();

  // 2. to 5.
  for (;;) {
    at(kAtInputQuestion);
    std::string answer = ask_line(kInputQuestion);
    if (answer.empty()) finish();
    std::string name = apply_default_suffix(normalise_file_name(answer));
    at(kAtInputOpening);
    if (open_under_trap(TrapHandler::kInputFailure, name, kInputChannel, kInputMode, kInputFailure, kAtInputFailure)) break;
  }

  // 6. to 8.
  for (;;) {
    at(kAtOutputQuestion);
    std::string answer = ask_line(kOutputQuestion);
    if (answer.empty()) finish();
    std::string name = normalise_file_name(answer);
    at(kAtOutputOpening);
    if (open_under_trap(TrapHandler::kOutputFailure, name, kOutputChannel, kOutputMode, kOutputFailure,
                        kAtOutputFailure)) {
      break;
    }
  }

  // 9.
  at(kAtHeading);
  write_record(kOutputChannel, {"Freq MHz", "R ohms", "X ohms"});
  at(kAtEmptyTableLine);
  print_item(kOutputChannel, "", PrintSeparator::kLineEnd);

  // 10.
  float z0 = 0;
  at(kAtReference);
  read_number_field(kInputChannel, z0);

  // 11. to 13.
  for (;;) {
    at(kAtEndTest);
    if (at_end_of_file(kInputChannel) != 0) break;
    float frequency = 0, magnitude = 0, angle = 0;
    at(kAtFrequency);
    read_number_field(kInputChannel, frequency);
    at(kAtMagnitude);
    read_number_field(kInputChannel, magnitude);
    at(kAtAngle);
    read_number_field(kInputChannel, angle);
    at(kAtConversion);
    Impedance z = convert_reflection(z0, magnitude, angle);
    at(kAtDataLine);
    write_record(kOutputChannel, {frequency, z.r, z.x});
  }

  // 14.
  finish();
}

}  // namespace kelvor
