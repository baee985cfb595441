// gamtool export: the rows of kelvor's tables with the figures read off
// them, in CSV or JSON, for scripts.
#include <new>

#include "gamtool/commands.h"
#include "gamtool/export_table.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/whole_files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace {

namespace platform = kelvor::platform;

// "record 3", or "reference impedance" for the first number.
std::string stop_place(std::size_t record) {
  // Record 0 stands for the reference impedance, which comes before the records, so the records
  // themselves count from 1.
  return record == 0 ? "reference impedance" : "record " + std::to_string(record);
}

// The options and names are settled before the output is opened. One writer then takes the files
// in turn into a single output, which is committed once after the last. A file that fails only
// sets the status, and the rows of the others are still delivered.
int run_export(const Arguments& arguments) {
  const std::vector<std::string>& files = arguments.files();
  if (files.empty()) return arguments.usage_error("export wants at least one file");
  ExportFormat format = ExportFormat::kCsv;
  // Where -f is given more than once the last one counts, as value() searches from the end: "-f
  // json -f csv" writes CSV. The comparison is exact, so "JSON" is a usage error.
  if (arguments.has("format")) {
    const std::string f = arguments.value("format");
    if (f == "json") {
      format = ExportFormat::kJson;
    } else if (f != "csv") {
      return arguments.value_error("-f", "csv or json", f);
    }
  }
  // An empty name cannot arrive here, since the command line turns down an empty value before the
  // command runs.
  const std::string output = arguments.has("output") ? arguments.value("output") : "-";
  // The output replaces no input.
  if (const std::string* input = input_replaced_by(output, files)) {
    complain(*input, "the output " + shown_name(output) + " would replace its input");
    return kFailed;
  }
  // The buffer is built on the file and the writer on the buffer, so the three are declared in
  // this order and destroyed in the reverse one.
  platform::ReplacingFile out;
  if (!open_output(out, output)) return kFailed;
  BufferedOutput text(out);
  // The third argument goes by the files named, not by those that prove readable: two names of
  // which one fails still count as several.
  ExportWriter writer(format, arguments.has("exact"), files.size() > 1, text);
  int status = kSuccess;
  writer.begin();
  for (const std::string& file : files) {
    try {
      // Both are fresh for each file, so a stop or a reason never carries over to the next one.
      ExportStop stop;
      std::string reason;
      if (!writer.write_file(file, shown_name(file), stop, reason)) {
        complain(file, reason);
        status = kFailed;
        continue;
      }
      // A table that stops is no failure of write_file: the rows before the stop stay in the
      // output, and the stop is only reported and reflected in the exit status.
      if (stop.error != 0) {
        complain(file, stop_place(stop.record) + ": " + std::string(error_name(stop.error)));
        status = kFailed;
      }
    } catch (const std::bad_alloc&) {
      // That file fails.  A file made now would not be whole: it replaces
      // nothing.  On standard output its rows so far stay, the JSON closed,
      // and the others go on.
      writer.close_failed_file();
      say_out_of_memory(file);
      // This leaves before commit_output, unlike an unreadable file above, after which the output
      // is still committed with the other files' rows.
      if (output != "-") return kFailed;
      status = kFailed;
    }
  }
  // The closing text has to be in the buffer before the write below empties it.
  writer.end();
  // The argument is evaluated first: the buffered rest is written, and commit_output is told 0 or
  // the error of that write.
  if (!commit_output(out, output, text.write() ? 0 : text.error())) return kFailed;
  return status;
}

// A null value text makes an option a plain switch, and letter 0 leaves it the long form only. The
// names must match those run_export asks for, which option_named asserts.
constexpr Option kOptions[] = {
    {"format", 'f', "csv|json", "the format of the rows (default: csv)"},
    {"output", 'o', "OUT", "the file to write; - is standard output (the default)"},
    {"exact", 0, nullptr, "add the exact impedance of the file's decimals"},
};

}  // namespace

// A worked point for the columns below: G = 0.5 at 90 degrees has a return loss of 6.02 dB, VSWR
// 1.5 / 0.5 = 3, a mismatch loss of 1.25 dB and Q = 2 * 0.5 * 1 / 0.75 = 1.33, which agrees with Z
// / Z0 = 0.6 + 0.8j.
const Command kExportCommand = {
    "export",
    "write kelvor's table with return loss, VSWR and Q as CSV or JSON",
    "[-f csv|json] [-o OUT] [--exact] FILE...",
    "Writes one row for each record of the table kelvor writes for each file, in\n"
    "its order, up to where kelvor's run stops (said on standard error, as table\n"
    "says it, and in JSON as \"stopped\"). The columns:\n"
    "  freq_mhz, r_ohm, x_ohm    kelvor's own texts, the digits of its table\n"
    "  gamma_mag, gamma_deg      the magnitude and the angle kelvor reads, in its\n"
    "                            number text\n"
    "  return_loss_db            -20 log10 |G|\n"
    "  vswr                      (1 + |G|) / (1 - |G|)\n"
    "  mismatch_loss_db          -10 log10 (1 - |G|^2)\n"
    "  q                         |X| / R, from G: 2 |G| |sin a| / (1 - |G|^2)\n"
    "these four in doubles from the singles read, each the shortest text that reads\n"
    "back to the same double. Where one is infinite (return loss at |G| = 0; VSWR,\n"
    "mismatch loss and Q at |G| = 1) CSV has inf and JSON null; where it is\n"
    "undefined (VSWR, mismatch loss and Q for |G| > 1, where R < 0; Q at G = -1,\n"
    "Z = 0) CSV has an empty field and JSON null. --exact adds\n"
    "  r_exact_ohm, x_exact_ohm  Z0 (1 + G) / (1 - G) in long double from the\n"
    "                            file's texts read exactly as decimals (a text\n"
    "                            that is no plain decimal: the single kelvor\n"
    "                            reads); empty or null at G = 1 (Z infinite)\n"
    "  r_rel_err, x_rel_err      (table - exact) / |exact|, the table's value\n"
    "                            that of its text; 0 where both are 0, empty or\n"
    "                            null where only the exact value is\n"
    "\n"
    "CSV (RFC 4180, CR LF line ends) has a header line and, for several files, a\n"
    "first column file. JSON is an array of one object per file: {\"file\", \"z0\",\n"
    "\"records\": [{...}, ...], \"stopped\": null or {\"error\", \"record\"}}, record 0\n"
    "being the reference impedance; kelvor's texts there are JSON numbers, a 0 put\n"
    "before a leading point (.5 as 0.5). Exit status 1 when a file cannot be read\n"
    "or its table stops.\n",
    kOptions,
    run_export,
};

}  // namespace gamtool
