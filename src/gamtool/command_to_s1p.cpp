// gamtool to-s1p: a Touchstone one-port file of a .GAM file's records.
#include "gamtool/commands.h"
#include "gamtool/gam_records.h"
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
  // The records up to the first field whose reading or scan fails, which
  // refuses the file.
  const auto refuse = [&](int error, std::size_t offset) {
    complain(input + ":" + std::to_string(line_of(bytes, offset)), error_name(error));
    return kFailed;
  };
  GamReader reader;
  reader.open_bytes(bytes);
  FieldRead z0;
  if (!reader.reference(z0)) return refuse(reader.reading_error(), reader.reading_error_offset());
  OnePort port;
  port.reference_ohms = z0.value;
  GamRecord record;
  for (bool going = true; going;) {
    going = reader.next(record);
    for (unsigned k = 0; k < record.fields_read; ++k) {
      if (record.fields[k].error != 0)
        return refuse(record.fields[k].error, record.fields[k].offset);
    }
    if (going)
      port.points.push_back({record.frequency(), record.magnitude(), record.angle_degrees()});
  }
  if (reader.reading_error() != 0)
    return refuse(reader.reading_error(), reader.reading_error_offset());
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
