// gamtool to-s1p: a Touchstone one-port file of a .GAM file's records.
#include "gamtool/commands.h"
#include "gamtool/gam_records.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/single_input.h"
#include "gamtool/touchstone_files.h"
#include "gamtool/whole_files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace {

// Settles the names and the layout first, then writes into a ReplacingFile and commits it only if
// the whole input was read without an error.
int run_to_s1p(const Arguments& arguments) {
  std::string output;
  int status = kSuccess;
  // On success there is a file at files()[0] and output holds the name to write; otherwise status
  // already holds the exit status.
  if (!single_input(arguments, ".s1p", output, status)) return status;
  const std::string& input = arguments.files()[0];
  TouchstoneLayout layout;
  // The word is turned into layout.format by the test itself. An option not given skips the call,
  // so the layout keeps the value it starts with; unit and version work the same way.
  if (arguments.has("format") && !format_of_word(arguments.value("format"), layout.format)) {
    return arguments.value_error("--format", "MA, DB or RI", arguments.value("format"));
  }
  if (arguments.has("unit") && !unit_of_word(arguments.value("unit"), layout.unit)) {
    return arguments.value_error("--unit", "HZ, KHZ, MHZ or GHZ", arguments.value("unit"));
  }
  if (arguments.has("version") && !version_of_word(arguments.value("version"), layout.version)) {
    return arguments.value_error("--version", "1.1 or 2.0", arguments.value("version"));
  }
  // The count of frequencies needs a whole pass before the first record is written, and standard
  // input cannot be read again. The test is on the layout, after the option has been read into it.
  if (layout.version == TouchstoneVersion::k2_0 && input == "-") {
    return arguments.usage_error(
        "--version 2.0 gives the count of frequencies before them and reads its input twice: "
        "name a file, not standard input");
  }
  kelvor::platform::ReplacingFile out;
  if (!open_output(out, output)) return kFailed;
  const TouchstoneOfGam run = write_touchstone_of_gam(input, base_name(input), layout, out);
  // The results are looked at in order: an input that failed as a file, then a run-time error in
  // its fields. Both return before the commit, so records already written to out never become the
  // output.
  if (!run.input_failure.empty()) {
    complain(input, run.input_failure);
    return kFailed;
  }
  if (run.error != 0) {
    // The reading stops on a field that is no number, or on a missing one.
    complain(run.error_line != 0 ? input + ":" + std::to_string(run.error_line)
                                 : input + ": byte " + std::to_string(run.error_offset),
             error_name(run.error));
    return kFailed;
  }
  // A write error is not tested here but handed to commit_output, whose answer decides the exit
  // status.
  return commit_output(out, output, run.write_error) ? kSuccess : kFailed;
}

// The words listed for each value are help text only; what is accepted is decided by
// format_of_word, unit_of_word and version_of_word.
constexpr Option kOptions[] = {
    {"output", 'o', "OUT", "the output (- is standard output; default NAME.s1p)"},
    {"format", 0, "MA|DB|RI", "the format of S: MA (default), DB or RI"},
    {"unit", 0, "HZ|KHZ|MHZ|GHZ", "the unit of the frequencies (default: MHZ)"},
    {"version", 0, "1.1|2.0", "the Touchstone version (default: 1.1)"},
};

}  // namespace

const Command kToS1pCommand = {
    "to-s1p",
    "write a Touchstone one-port file (1.1 or 2.0; MA, DB or RI)",
    "[-o OUT] [--format F] [--unit U] [--version V] FILE.GAM",
    "Writes a Touchstone one-port file of the records of FILE.GAM as kelvor reads\n"
    "them: '# <unit> S <format> R <Z0>', then 'freq value value' per record. Each\n"
    "number is the shortest decimal from which a reader that rounds correctly and\n"
    "computes in doubles (from-s1p, scikit-rf) gets back the very singles: the\n"
    "frequency (its decimal point moved for the unit) and the magnitude always, the\n"
    "angle as written in MA and DB and as its equal in (-180, 180] in RI. In DB a\n"
    "magnitude of 0 is -1000 dB. Version 2.0 adds its keywords, the count of\n"
    "frequencies first, and so reads its input twice. By default beside the input\n"
    "as NAME.s1p; -o - writes to standard output. A file whose reading stops with\n"
    "a run-time error gets no output.\n"
    "\n"
    "Example: gamtool to-s1p --format RI --unit GHZ -o sample.s1p SAMPLE.GAM\n",
    kOptions,
    run_to_s1p,
};

}  // namespace gamtool
