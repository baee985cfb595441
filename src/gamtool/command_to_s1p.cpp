// gamtool to-s1p: a Touchstone one-port file of a .GAM file's records.
#include "gamtool/commands.h"
#include "gamtool/gam_reading.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/single_input.h"
#include "gamtool/touchstone.h"
#include "gamtool/whole_files.h"

namespace gamtool {

namespace {

std::size_t line_of(std::string_view bytes, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) line += bytes[i] == '\n';
  return line;
}

int run_to_s1p(const Arguments& arguments) {
  std::string output, bytes, reason;
  int status = kSuccess;
  if (!single_input(arguments, ".s1p", output, status)) return status;
  const std::string& input = arguments.files()[0];
  if (!read_whole_input(input, bytes, reason)) {
    complain(input, reason);
    return kFailed;
  }
  const GamRead read = read_gam(bytes);
  if (read.error != 0) {
    complain(input + ":" + std::to_string(line_of(bytes, read.error_offset)),
             error_name(read.error));
    return kFailed;
  }
  OnePort port;
  port.reference_ohms = read.reference();
  for (std::size_t i = 0; i < read.complete_records(); ++i) {
    port.points.push_back({read.field(i, 0).value, read.field(i, 1).value, read.field(i, 2).value});
  }
  return write_whole_output(output, touchstone_text(port, base_name(input))) ? kSuccess : kFailed;
}

constexpr Option kOptions[] = {
    {"output", 'o', "OUT", "the file to write; - is standard output (default: NAME.s1p)"},
};

}  // namespace

const Command kToS1pCommand = {
    "to-s1p",
    "write a Touchstone 1.1 one-port file",
    "[-o OUT] FILE.GAM",
    "Writes a Touchstone 1.1 one-port file of the records of FILE.GAM as kelvor\n"
    "reads them: '# MHZ S MA R <Z0>', then 'freq mag angle' per record, each number\n"
    "the shortest decimal that reads back to the same single. By default beside\n"
    "the input as NAME.s1p; -o - writes to standard output. A file whose reading\n"
    "stops with a run-time error gets no output.\n",
    kOptions,
    run_to_s1p,
};

}  // namespace gamtool
