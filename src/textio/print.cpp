#include "textio/print.h"

#include <cstdint>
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
  if (c.mode() != kOutputMode) raise_error(kBadFileMode);
  return c;
}

void write_text(unsigned channel, std::string_view text) {
  if (channel == 0) {
    write_console_text(text);
  } else {
    find_channel(channel).write_bytes(text);
  }
}

// A file channel without a line width takes the line into its buffer as
// write_record's one piece would: a full buffer is written out only when more
// is to come.  The line is shorter than the buffer.
bool takes_number_lines(const Channel* out) {
  return out != nullptr && out->writes_plain_file() && out->line_width == 255 &&
         out->buffer_size() > kNumberLineBytes;
}

static_assert(kNumberLineBytes <= kChannelBufferSlack);

// Out of line, so that the line made in place pays for no frame of it.
[[gnu::noinline]] void write_number_record_whole(unsigned channel, float a, float b, float c) {
  write_record(channel, {a, b, c});
}

}  // namespace

void write_number_record(unsigned channel, float a, float b, float c) {
  Channel* const out = channel == 0 ? nullptr : &find_channel(channel);
  if (!takes_number_lines(out)) {
    write_number_record_whole(channel, a, b, c);
    return;
  }
  out->piece_made(number_record_line(a, b, c, out->piece_room()));
}

void write_line_end(unsigned channel) {
  if (channel == 0) {
    write_console_line_end();
  } else {
    output_channel(channel).write_line_end();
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
  // The fit rule, for channels with a line width.  A text that does not fit starts a new line,
  // unless the line is still empty.
  if (width != 255) {
    std::size_t n = text.size();
    bool fits = n < 256 && column <= width && n <= width - column;
    if (!fits && column > 0) write_line_end(channel);
  }
  // The text, then the line end when the separator asks for one.
  write_text(channel, text);
  if (separator == PrintSeparator::kLineEnd) write_line_end(channel);
}

void write_record(unsigned channel, std::initializer_list<RecordField> fields) {
  Channel* c = channel == 0 ? nullptr : &output_channel(channel);
  auto emit = [c](std::string_view piece) {
    if (c == nullptr) {
      write_console_text(piece);
    } else {
      c->write_bytes(piece);
    }
  };
  // The record is gathered in pieces of up to 256 bytes, with the line end of
  // a plain file channel, so that a data line reaches the channel at once.
  char pending[256];
  std::size_t size = 0;
  auto append = [&](const char* piece, std::size_t n) {
    if (size + n > sizeof pending) {
      emit(std::string_view(pending, size));
      size = 0;
      if (n > sizeof pending) {
        emit(std::string_view(piece, n));
        return;
      }
    }
    std::memcpy(pending + size, piece, n);
    size += n;
  };
  bool first = true;
  for (const RecordField& f : fields) {
    if (!first) append(&kFieldSeparator, 1);
    first = false;
    if (f.is_text) {
      append(&kTextQuote, 1);
      append(f.text.data(), f.text.size());
      append(&kTextQuote, 1);
    } else {
      char text[kNumberFieldBytes];
      append(text, put_number_field(f.value, text));
    }
  }
  const bool plain_file = c != nullptr && c->writes_plain_file();
  if (plain_file) append(kRecordEnd.data(), kRecordEnd.size());
  emit(std::string_view(pending, size));
  if (c == nullptr) {
    write_console_line_end();
  } else if (!plain_file) {
    c->write_line_end();
  }
}

}  // namespace kelvor
