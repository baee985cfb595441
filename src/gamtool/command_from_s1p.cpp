// gamtool from-s1p: a .GAM file of the reflection a Touchstone file gives.
#include <cmath>
#include <cstdlib>

#include "gamtool/commands.h"
#include "gamtool/decimal_text.h"
#include "gamtool/gam_warnings.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/single_input.h"
#include "gamtool/touchstone_files.h"
#include "gamtool/whole_files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace {

// The port of --port: a count from 1.
bool port_of(const std::string& text, unsigned& port) {
  // At most three digits, so the number is 999 at the most and neither strtoul nor the cast can
  // overflow. A sign or a blank, which strtoul would accept, is refused here; "002" is port 2.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
  // "0" and "000" pass the test for digits and are refused here. Whether the file has such a port
  // is not known yet.
  return port >= 1;
}

// The reference of --z0: ohms above 0, the single nearest to the text.
bool reference_of(const std::string& text, float& ohms) {
  // The whole text is judged first, since strtof alone would take "inf" or "nan" and would ignore
  // whatever follows a number.
  if (!is_decimal_number(text)) return false;
  // Read straight to a single: going through a double could round twice and miss the nearest one.
  ohms = std::strtof(text.c_str(), nullptr);
  // A number too large for a single comes back as infinity and one far too small as 0; both are
  // refused.
  return std::isfinite(ohms) && ohms > 0;
}

// Everything the command line can get wrong is found before the output is opened. The conversion
// then writes into the pending output, which is committed only when the input was read and
// accepted; notes and warnings follow the commit.
int run_from_s1p(const Arguments& arguments) {
  std::string output;
  int status = kSuccess;
  // When this is false the message is out already and status holds the exit code; when true,
  // output holds the name to write and there is one file to take below.
  if (!single_input(arguments, ".GAM", output, status)) return status;
  const std::string& input = arguments.files()[0];
  const std::string name = base_name(input);
  TouchstoneRequest request;
  request.name = name;
  // Without --port the request keeps its own default. "--port 0" ends with "--port wants a port
  // from 1, not '0'".
  if (arguments.has("port") && !port_of(arguments.value("port"), request.port)) {
    return arguments.value_error("--port", "a port from 1", arguments.value("port"));
  }
  if (arguments.has("z0")) {
    float ohms = 0;
    if (!reference_of(arguments.value("z0"), ohms)) {
      return arguments.value_error("--z0", "a reference impedance in ohms above 0",
                                   arguments.value("z0"));
    }
    // Set only when --z0 is given; otherwise the reference is the file's own.
    request.reference = ohms;
  }
  kelvor::platform::ReplacingFile out;
  if (!open_output(out, output)) return kFailed;
  // An error in writing is not looked at here but handed to commit_output below, so a fault of the
  // input is the one reported first.
  const GamOfTouchstone run = write_gam_of_touchstone(input, request, out);
  // Here and at a refusal the return comes before commit_output, so an unreadable or malformed
  // input gives no output.
  if (!run.input_failure.empty()) {
    complain(input, run.input_failure);
    return kFailed;
  }
  if (run.refused) {
    // The reason quotes the file's bytes escaped already.
    complain(run.error.line == 0 ? input : input + ":" + std::to_string(run.error.line),
             run.error.what);
    return kFailed;
  }
  if (!commit_output(out, output, run.write_error)) return kFailed;
  if (const std::string note = renormalisation_note(run.reading, run.reference_ohms); !note.empty())
    complain(input, note);
  // What kelvor will make of the file, which is written all the same.
  const std::string& written = output == "-" ? input : output;
  // Standard output has no file name to judge, and the warnings below then name the input instead.
  if (output != "-") {
    // Only the last part of the path is judged. AMPLIFIER.GAM, with 9 characters before the dot,
    // is written and warned about.
    if (const std::string problem = kelvor_name_problem(base_name(output)); !problem.empty())
      complain(output, "warning: kelvor cannot open a file of this name: " + problem);
  }
  // Warnings leave the exit status at 0, as the file has been committed by now.
  for (const std::string& warning : run.warnings) complain(written, "warning: " + warning);
  return kSuccess;
}

// --port and --z0 have no letter, so the value errors above name them in the long form.
constexpr Option kOptions[] = {
    {"output", 'o', "OUT.GAM", "the output (- is standard output; default NAME.GAM)"},
    {"port", 0, "N", "the port whose reflection is taken, from 1"},
    {"z0", 0, "R", "the .GAM file's reference: R ohms (default: the file's)"},
};

}  // namespace

// In the example at the end, a port 2 matched to 50 ohms (S22 = 0) is referred to 75 ohms: G = (50
// - 75) / (50 + 75) = -0.2, a magnitude of 0.2 at 180 degrees.
const Command kFromS1pCommand = {
    "from-s1p",
    "write a .GAM file from a Touchstone file, or from one of its ports",
    "[-o OUT.GAM] [--port N] [--z0 R] FILE.s1p|FILE.sNp",
    "Writes a .GAM file (CR LF line ends) of the reflection a Touchstone file\n"
    "gives, version 1.x (option line defaults GHZ S MA R 50; units HZ, KHZ, MHZ,\n"
    "GHZ; formats MA, DB, RI; S, or Z and Y turned into S; the ports from the\n"
    "name's .sNp) or 2.0 (every matrix format); line ends CR LF, LF or CR. kelvor\n"
    "reads it to the singles nearest to the file's values. A file of more ports is\n"
    "read at the port --port names: S_NN, every other port in its own reference.\n"
    "Every point is referred to one reference impedance, the first number of the\n"
    ".GAM file: --z0 R, else the file's (option line's R, or [Reference] of the\n"
    "port). Port impedances given for each point ('! Port Impedance' comments, as\n"
    "HFSS exports data that is not renormalised) are each point's reference: S is\n"
    "renormalised from them by power waves, as scikit-rf defines S, and this is\n"
    "said on standard error; one without a positive real part is refused.\n"
    "\n"
    "Malformed files, files without data and files of more ports without --port\n"
    "are refused with their line and give no output. Warnings on standard error\n"
    "(exit status 0, the file written all the same): a name kelvor cannot open\n"
    "(8 characters before .GAM, none of \" * + , : ; < = > ? [ \\ ] |), a record that\n"
    "stops kelvor's run, neighbouring frequencies that become one single.\n"
    "By default the output is NAME.GAM beside the input; -o - is standard output.\n"
    "\n"
    "Example: gamtool from-s1p --port 2 --z0 75 -o AMP75.GAM amp.s2p\n",
    kOptions,
    run_from_s1p,
};

}  // namespace gamtool
