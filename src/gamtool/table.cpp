#include "gamtool/table.h"

#include "app/record_step.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "gamtool/buffered_output.h"
#include "gamtool/byte_sources.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"
#include "textio/print.h"
#include "textio/record_reader.h"

namespace gamtool {

namespace {

// The table's data lines, in kelvor's number text, into the bytes of Out.
template <class Out>
struct TableLines {
  Out& out;
  void at_conversion() {}
  void put(float frequency, kelvor::Impedance z, float) {
    char line[kelvor::kNumberLineBytes];
    out.append(line, kelvor::number_record_line(frequency, z.r, z.x, line));
  }
};

// The table of the channel's input, as kelvor's run writes it: the heading,
// then a line a record, until the run would stop; the error that stops it,
// and its record, go to the table.
template <class Out>
void write_table_of(kelvor::Channel& input, Out& out, int& error, std::size_t& record) {
  out.append(kTableHeading.data(), kTableHeading.size());
  // The precision and rounding of kelvor's arithmetic, on any thread.
  kelvor::reset_floating_point();
  kelvor::SpeculativeWork quietly;
  record = 0;
  try {
    kelvor::FieldText text;
    kelvor::read_field_text(input, text);
    const float z0 = kelvor::scan_single(text.view()).value;
    kelvor::RecordReader records(input, nullptr);
    TableLines<Out> lines{out};
    float values[kelvor::kRecordFields];
    for (record = 1; records.next(values); ++record) kelvor::convert_values(z0, values, lines);
    record = 0;
  } catch (const kelvor::SpeculativeFault& e) {
    kelvor::reset_floating_point();
    error = e.number;
  }
}

struct StringOut {
  std::string& bytes;
  void append(const char* p, std::size_t n) { bytes.append(p, n); }
};

// A write to the output failed: the table goes no further.
struct WriteFailed {};

// The table's bytes to an output, in its pieces.
struct FileOut {
  BufferedOutput& text;
  void append(const char* p, std::size_t n) {
    text.append({p, n});
    if (text.error() != 0) throw WriteFailed{};
  }
};

}  // namespace

Table make_table(std::string_view bytes) {
  Table table;
  InputOf input;
  input.open_bytes(bytes, false);
  StringOut out{table.bytes};
  write_table_of(input.channel(), out, table.error, table.record);
  return table;
}

TableRun write_table(const std::string& path, bool crlf_fix, kelvor::platform::ReplacingFile& out) {
  TableRun run;
  InputOf input;
  if (!input.open(path, run.input_failure, crlf_fix)) return run;
  BufferedOutput text(out);
  FileOut file{text};
  try {
    write_table_of(input.channel(), file, run.error, run.record);
  } catch (const WriteFailed&) {
    // The error is the output's: the table stops where the write failed.
  }
  if (!text.write()) run.write_error = text.error();
  run.line_feeds_fixed = input.line_feeds_fixed();
  return run;
}

}  // namespace gamtool
