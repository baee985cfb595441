// gamtool from-s1p: a .GAM file of a Touchstone one-port file.
#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/single_input.h"
#include "gamtool/touchstone.h"
#include "gamtool/whole_files.h"

namespace gamtool {

namespace {

int run_from_s1p(const Arguments& arguments) {
  std::string output, bytes, reason;
  int status = kSuccess;
  if (!single_input(arguments, ".GAM", output, status)) return status;
  const std::string& input = arguments.files()[0];
  if (!read_whole_input(input, bytes, reason)) {
    complain(input, reason);
    return kFailed;
  }
  OnePort port;
  TouchstoneError bad;
  if (!parse_touchstone(bytes, port, bad)) {
    // The reason may quote the file's bytes: escaped, as names are.
    complain(bad.line == 0 ? input : input + ":" + std::to_string(bad.line), shown_name(bad.what));
    return kFailed;
  }
  return write_whole_output(output, gam_text(port)) ? kSuccess : kFailed;
}

constexpr Option kOptions[] = {
    {"output", 'o', "OUT.GAM", "the file to write; - is standard output (default: NAME.GAM)"},
};

}  // namespace

const Command kFromS1pCommand = {
    "from-s1p",
    "write a .GAM file from a Touchstone one-port file",
    "[-o OUT.GAM] FILE.s1p",
    "Writes a .GAM file (CR LF line ends) of a Touchstone one-port file, version\n"
    "1.x (option line defaults GHZ S MA R 50; units HZ, KHZ, MHZ, GHZ; formats\n"
    "MA, DB, RI; S, or Z and Y converted to S against R) or 2.0. kelvor reads it\n"
    "to the singles nearest to the file's values. By default beside the input as\n"
    "NAME.GAM; -o - writes to standard output. Two-port and noise files, a\n"
    "missing option line where one is required and malformed numbers are errors,\n"
    "with their line, and give no output.\n",
    kOptions,
    run_from_s1p,
};

}  // namespace gamtool
