#include "textio/print.h"

#include <cstring>
#include <string>

#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/console_output.h"
#include "textio/number_format.h"

namespace kelvor {

namespace {

Channel& output_channel(unsigned number) {
  Channel& c = find_channel(number);
  if (c.mode != kOutputMode) raise_error(kBadFileMode);
  return c;
}

void write_text(unsigned channel, std::string_view text) {
  if (channel == 0) {
    write_console_text(text);
  } else {
    write_channel_bytes(find_channel(channel), text);
  }
}

}  // namespace

void write_line_end(unsigned channel) {
  if (channel == 0) {
    write_console_line_end();
  } else {
    write_channel_line_end(output_channel(channel));
  }
}

void print_item(unsigned channel, std::string_view text, PrintSeparator separator) {
  unsigned column, width;
  if (channel == 0) {
    column = console_column();
    width = console_line_width();
  } else {
    Channel& c = output_channel(channel);
    column = c.column;
    width = c.line_width;
  }
  // 1. The fit rule, for channels with a line width.
  if (width != 255) {
    std::size_t n = text.size();
    bool fits = n < 256 && column <= width && n <= width - column;
    if (!fits && column > 0) write_line_end(channel);
  }
  // 2. and 3.
  write_text(channel, text);
  if (separator == PrintSeparator::kLineEnd) write_line_end(channel);
}

void write_record(unsigned channel, std::initializer_list<RecordField> fields) {
  if (channel != 0) output_channel(channel);
  // Built in one piece and handed to the channel at once.
  char small[256];
  std::string large;
  std::size_t size = 0;
  auto append = [&](std::string_view piece) {
    if (large.empty() && size + piece.size() <= sizeof small) {
      std::memcpy(small + size, piece.data(), piece.size());
      size += piece.size();
      return;
    }
    if (large.empty()) large.assign(small, size);
    large.append(piece);
  };
  bool first = true;
  for (const RecordField& f : fields) {
    if (!first) append(",");
    first = false;
    if (f.is_text) {
      append("\"");
      append(f.text);
      append("\"");
    } else {
      NumberText t = format_single(f.value);
      std::string_view v = t.view();
      if (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      append(v);
    }
  }
  write_text(channel, large.empty() ? std::string_view(small, size) : std::string_view(large));
  write_line_end(channel);
}

}  // namespace kelvor
