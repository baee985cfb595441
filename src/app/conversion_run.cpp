#include "app/conversion_run.h"

#include "app/conversion_workers.h"
#include "app/reflection.h"
#include "app/program_end.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/line_entry.h"
#include "textio/number_scan.h"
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

unsigned g_threads = 1;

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

// 11. to 13., one record after the other.  A record whose fields all lie in
// the input buffer is taken in one piece: reading such a field cannot fail,
// so its texts are converted afterwards, in their order, each at its site.
void convert_records(float z0) {
  Channel& input = find_channel(kInputChannel);
  std::string_view plain[3];
  for (;;) {
    float frequency = 0, magnitude = 0, angle = 0;
    if (read_plain_record(input, plain)) {
      at(kAtFrequency);
      frequency = scan_single(plain[0]).value;
      at(kAtMagnitude);
      magnitude = scan_single(plain[1]).value;
      at(kAtAngle);
      angle = scan_single(plain[2]).value;
    } else {
      at(kAtEndTest);
      if (at_end_of_file(kInputChannel) != 0) break;
      at(kAtFrequency);
      read_number_field(kInputChannel, frequency);
      at(kAtMagnitude);
      read_number_field(kInputChannel, magnitude);
      at(kAtAngle);
      read_number_field(kInputChannel, angle);
    }
    at(kAtConversion);
    Impedance z = convert_reflection(z0, magnitude, angle);
    at(kAtDataLine);
    write_number_record(kOutputChannel, frequency, z.r, z.x);
  }
}

// 11. to 13. with the conversions done ahead on other threads.  The run reads
// the field texts of a batch of records, hands the batch over and writes the
// lines of the batches in their order, so that the table files see the same
// reads and writes as above: the input's made earlier, on the thread that
// reads it ahead, and the table's later, on the thread that writes it behind.
// Where the work ahead found a fault, the run does that record itself as
// above, which raises the error in its place.  An error of the input itself
// comes after the lines of the records before it and after the conversion of
// the fields read so far.  Before any error and before the end, the writes
// are settled: one that failed is the error, raised as at its data line.
constexpr Site kFieldSites[RecordBatch::kFields] = {kAtFrequency, kAtMagnitude, kAtAngle};

// The fields of record i of a batch from the first, as the loop above takes
// them in after reading them.
void scan_read_fields(const RecordBatch& batch, std::size_t i, unsigned fields, float (&values)[RecordBatch::kFields]) {
  for (unsigned k = 0; k < fields; ++k) {
    at(kFieldSites[k]);
    values[k] = scan_single(batch.field(i, k)).value;
  }
}

void write_converted(const RecordBatch& batch, float z0) {
  Channel& output = find_channel(kOutputChannel);
  at(kAtDataLine);
  write_channel_lines(output, batch.lines_of_first(batch.converted));
  // A record that faulted ahead: the writes before it come first.
  if (batch.converted < batch.count) settle_channel_writes(output);
  for (std::size_t i = batch.converted; i < batch.count; ++i) {
    float values[RecordBatch::kFields];
    scan_read_fields(batch, i, RecordBatch::kFields, values);
    at(kAtConversion);
    Impedance z = convert_reflection(z0, values[1], values[2]);
    at(kAtDataLine);
    write_record(kOutputChannel, {values[0], z.r, z.x});
  }
}

void convert_records_ahead(float z0, ConversionWorkers& workers) {
  Channel& input = find_channel(kInputChannel);
  write_channel_behind(find_channel(kOutputChannel));
  const auto settle_writes = [] {
    at(kAtDataLine);
    settle_channel_writes(find_channel(kOutputChannel));
  };
  FieldText field;
  std::string_view plain[RecordBatch::kFields];
  for (bool ended = false; !ended;) {
    if (workers.all_handed_over()) write_converted(workers.take_back(), z0);
    RecordBatch& batch = workers.batch_to_fill();
    try {
      while (batch.has_room()) {
        if (read_plain_record(input, plain)) {
          batch.add_record(plain);
          continue;
        }
        at(kAtEndTest);
        if (at_end_of_file(kInputChannel) != 0) {
          ended = true;
          break;
        }
        for (Site site : kFieldSites) {
          at(site);
          read_field_text(input, field);
          batch.add_field(field.view());
        }
      }
    } catch (...) {
      const CallSite site = error_state().site;
      const unsigned fields = batch.fields_read;
      workers.hand_over();
      while (!workers.none_handed_over()) write_converted(workers.take_back(), z0);
      settle_writes();
      float values[RecordBatch::kFields];
      scan_read_fields(batch, batch.count, fields, values);
      set_call_site(site);
      throw;
    }
    workers.hand_over();
  }
  while (!workers.none_handed_over()) write_converted(workers.take_back(), z0);
  settle_writes();
}

void convert_all_records(float z0) {
  const Channel& input = find_channel(kInputChannel);
  const Channel& output = find_channel(kOutputChannel);
  // Ahead only where nobody can see the input being read early, and the table
  // goes out as a plain byte stream.
  const bool ahead = g_threads > 1 && input.read_ahead && output.device == kFileChannel && !output.char_device;
  std::unique_ptr<ConversionWorkers> workers;
  if (ahead) {
    try {
      workers = std::make_unique<ConversionWorkers>(g_threads - 1, z0);
    } catch (const std::exception&) {
      // No threads or no memory for them: the run converts on its own.
    }
  }
  if (workers) {
    convert_records_ahead(z0, *workers);
  } else {
    convert_records(z0);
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

void set_conversion_threads(unsigned threads) { g_threads = threads == 0 ? 1 : threads; }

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
  convert_all_records(z0);

  // 14.
  finish();
}

}  // namespace kelvor
