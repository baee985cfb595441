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

// A number field of a record: the number text without its sign blank; 13
// bytes are stored, the size says what counts.  The text's two words are
// shifted in registers and stored whole: stores of its bytes one by one, read
// back as a word, would wait for each of them.
std::size_t put_number_field(char* out, float value) {
  const number_format_detail::TextWords w = number_format_detail::format_field_words(value);
  std::memcpy(out, &w.low, 8);
  std::memcpy(out + 8, &w.high, 5);
  return static_cast<std::size_t>(w.high >> 48 & 0xff);
}

}  // namespace

std::size_t number_record_line(float a, float b, float c, char* out) {
  return number_format_detail::put_field_line(a, b, c, out);
}

namespace {

// A file channel without a line width takes the line into its buffer as
// write_record's one piece would: a full buffer is written out only when more
// is to come.  The line is shorter than the buffer.
bool takes_number_lines(const Channel* out) {
  return out != nullptr && out->mode == kOutputMode && out->device == kFileChannel &&
         !out->char_device && out->line_width == 255 && out->buffer_size > kNumberLineBytes;
}

static_assert(kNumberLineBytes <= kChannelBufferSlack);

// A line that ran on past the end of the buffer into the room after it: the
// full buffer goes out, and what ran on starts the next.
[[gnu::noinline]] void carry_over(Channel& out, std::size_t end) {
  out.position = out.buffer_size;
  flush_channel(out);
  unsigned char* const buffer = out.buffer.get();
  std::memcpy(buffer, buffer + out.buffer_size, end - out.buffer_size);
  out.position = static_cast<std::uint16_t>(end - out.buffer_size);
}

// The line of a record where the channel does not take it whole, or where its
// buffer is full, which goes out before a byte more comes.
[[gnu::noinline]] void write_number_record_otherwise(Channel* out, unsigned channel, float a,
                                                     float b, float c) {
  if (!takes_number_lines(out)) {
    write_record(channel, {a, b, c});
    return;
  }
  flush_channel(*out);
  out->position = static_cast<std::uint16_t>(
      number_record_line(a, b, c, reinterpret_cast<char*>(out->buffer.get())));
}

}  // namespace

// The line is made where it goes, and may run on into the room after the
// buffer.
void write_number_record(unsigned channel, float a, float b, float c) {
  Channel* const out = channel == 0 ? nullptr : &find_channel(channel);
  if (takes_number_lines(out) && out->position < out->buffer_size) {
    const std::size_t end =
        out->position +
        number_record_line(a, b, c, reinterpret_cast<char*>(out->buffer.get()) + out->position);
    if (end > out->buffer_size) [[unlikely]] {
      carry_over(*out, end);
      return;
    }
    out->position = static_cast<std::uint16_t>(end);
    return;
  }
  write_number_record_otherwise(out, channel, a, b, c);
}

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
      write_channel_bytes(*c, piece);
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
    if (!first) append(",", 1);
    first = false;
    if (f.is_text) {
      append("\"", 1);
      append(f.text.data(), f.text.size());
      append("\"", 1);
    } else {
      char text[sizeof(NumberText::bytes)];
      append(text, put_number_field(text, f.value));
    }
  }
  const bool plain_file = c != nullptr && c->device == kFileChannel && !c->char_device;
  if (plain_file) append("\r\n", 2);
  emit(std::string_view(pending, size));
  if (c == nullptr) {
    write_console_line_end();
  } else if (!plain_file) {
    write_channel_line_end(*c);
  }
}

}  // namespace kelvor
