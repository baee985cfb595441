#include "gamtool/table.h"

#include "app/reflection.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "gamtool/memory_channel.h"
#include "platform/files.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"
#include "textio/print.h"

namespace gamtool {

Table make_table(std::string_view input) {
  Table table;
  table.bytes.reserve(kTableHeading.size() + input.size() + input.size() / 2);
  table.bytes.assign(kTableHeading);
  MemoryChannel memory(input);
  kelvor::Channel& channel = memory.channel();
  kelvor::FieldText text;
  // One read statement of the run: the field, then its conversion.
  const auto read_number = [&] {
    kelvor::read_field_text(channel, text);
    return kelvor::scan_single(text.view()).value;
  };
  kelvor::SpeculativeWork quietly;
  try {
    const float z0 = read_number();
    std::string_view plain[3];
    for (std::size_t n = 1;; ++n) {
      table.record = n;
      // A record of the common shape in one piece, as the run's loop reads it, else the end test
      // and three read statements.
      float values[3];
      if (kelvor::read_plain_record(channel, plain)) {
        kelvor::scan_texts(plain, values);
      } else {
        if (memory.at_end()) break;
        for (float& value : values) value = read_number();
      }
      float angle = values[2];
      const kelvor::Impedance z = kelvor::convert_reflection(z0, values[1], angle);
      char line[kelvor::kNumberLineBytes];
      table.bytes.append(line, kelvor::number_record_line(values[0], z.r, z.x, line));
    }
    table.record = 0;
  } catch (const kelvor::SpeculativeFault& e) {
    kelvor::reset_floating_point();
    table.error = e.number;
  }
  return table;
}

TableRun write_table(const std::string& input, bool crlf_fix,
                     kelvor::platform::ReplacingFile& out) {
  TableRun run;
  const kelvor::platform::HostInput in = kelvor::platform::open_host_input(input);
  if (in.handle < 0) {
    run.input_failure = kelvor::platform::reason_of(in.error);
    return run;
  }
  std::string bytes;
  char block[65536];
  for (;;) {
    const kelvor::platform::IoResult r =
        kelvor::platform::read_block_quietly(in.handle, block, sizeof block, false);
    if (r.condition != kelvor::platform::Condition::kOk) {
      kelvor::platform::close_host_input(in);
      run.input_failure = "the file cannot be read";
      return run;
    }
    if (r.count == 0) break;
    bytes.append(block, r.count);
  }
  kelvor::platform::close_host_input(in);
  if (crlf_fix) bytes = crlf_fixed(bytes, run.line_feeds_fixed);
  const Table table = make_table(bytes);
  run.error = table.error;
  run.record = table.record;
  if (!out.write(table.bytes.data(), table.bytes.size())) run.write_error = out.error();
  return run;
}

std::string crlf_fixed(std::string_view input, std::size_t& count) {
  std::string out;
  out.reserve(input.size() + input.size() / 16);
  count = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) {
      out.push_back('\r');
      ++count;
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace gamtool
