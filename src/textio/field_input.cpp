#include "textio/field_input.h"

#include <string>

#include "errors/device_error.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "textio/channels.h"
#include "textio/console_output.h"
#include "textio/number_scan.h"

namespace kelvor {

namespace {

constexpr unsigned char kEndOfFileByte = 0x1A;

// A byte that goes into a field as it is and ends nothing: not a delimiter,
// not a zero, line feed, tab or end-of-file byte.
constexpr bool is_ordinary(int b) {
  return b > ' ' ? b != ',' : (b != ' ' && b != '\r' && b != '\n' && b != '\t' && b != 0 && b != kEndOfFileByte && b >= 0);
}

int read_device_byte(Channel& channel) {
  if (channel.pushed_back >= 0) {
    int b = channel.pushed_back;
    channel.pushed_back = -1;
    return b;
  }
  if (channel.device == kKeyboardDevice) {
    platform::enter_raw_mode();
    int b = platform::read_keyboard_byte(-1);
    platform::leave_raw_mode();
    if (b < 0) return kEndOfData;
    // Typed bytes are shown, a carriage return as a line end.
    char echo = static_cast<char>(b);
    write_screen_device(std::string_view(&echo, 1));
    return b;
  }
  unsigned char byte;
  platform::IoResult r = platform::read_block(channel.handle, &byte, 1, true);
  if (r.condition != platform::Condition::kOk) raise_error(kDeviceIoError);
  if (r.count == 0) return kEndOfData;
  return byte;
}

[[noreturn]] void fail_read(Channel& channel, platform::Condition c) {
  if (platform::is_device_failure(c)) {
    DeviceFailure failure = DeviceFailure::kOther;
    switch (c) {
      case platform::Condition::kWriteProtected: failure = DeviceFailure::kWriteProtected; break;
      case platform::Condition::kNoSuchUnit: failure = DeviceFailure::kNoSuchUnit; break;
      case platform::Condition::kDriveNotReady: failure = DeviceFailure::kDriveNotReady; break;
      case platform::Condition::kUnknownMedium: failure = DeviceFailure::kUnknownMedium; break;
      case platform::Condition::kCharDeviceNotReady: failure = DeviceFailure::kCharDeviceNotReady; break;
      default: break;
    }
    close_channel(channel);
    raise_device_error(failure);
  }
  if (channel.char_device) raise_error(kDeviceIoError);
  raise_error(c == platform::Condition::kSharing ? kPermissionDenied : kPathFileAccessError);
}

}  // namespace

namespace {

// Everything but a byte waiting in the buffer of a file channel.
int read_byte_slowly(Channel& channel) {
  if (channel.device != kFileChannel) return read_device_byte(channel);
  // 1.
  if (channel.exhausted) return kEndOfData;
  // 2.
  if (channel.position >= channel.bytes_in_buffer) {
    platform::IoResult r =
        platform::read_block(channel.handle, channel.buffer.get(), channel.buffer_size, channel.char_device);
    if (r.condition != platform::Condition::kOk) fail_read(channel, r.condition);
    if (r.count == 0) {
      channel.exhausted = true;
      return kEndOfData;
    }
    channel.bytes_in_buffer = static_cast<std::uint16_t>(r.count);
    channel.position = 0;
  }
  // 3. and 4.
  unsigned char b = channel.buffer[channel.position++];
  if (b == kEndOfFileByte && !channel.char_device) {
    --channel.position;
    channel.exhausted = true;
    return kEndOfData;
  }
  return b;
}

// The byte reader of the field loop: a byte of the buffer is taken at once.
inline int next_byte(Channel& channel) {
  if (channel.position < channel.bytes_in_buffer && channel.device == kFileChannel && !channel.exhausted) {
    unsigned char b = channel.buffer[channel.position];
    if (b != kEndOfFileByte || channel.char_device) {
      ++channel.position;
      return b;
    }
  }
  return read_byte_slowly(channel);
}

}  // namespace

int read_byte(Channel& channel) { return next_byte(channel); }

void unread_byte(Channel& channel) {
  if (channel.device != kFileChannel) return;  // device bytes are pushed back by the reader
  --channel.position;
}

namespace {

void step_back(Channel& channel, int byte) {
  if (channel.device == kFileChannel) {
    unread_byte(channel);
  } else {
    channel.pushed_back = byte;
  }
}

}  // namespace

void read_field_text(Channel& channel, FieldText& field) {
  field.clear();
  // 1. Leading blanks.
  int b;
  do {
    b = next_byte(channel);
  } while (b == ' ');
  if (b == kEndOfData) raise_error(kInputPastEnd);
  // 2. Collect up to the delimiter.
  bool after_line_feed = false;
  for (;; b = next_byte(channel)) {
    // Ordinary bytes straight from the buffer, as many as there are.
    if (is_ordinary(b) && channel.device == kFileChannel) {
      const unsigned char* start = channel.buffer.get() + channel.position - 1;
      const unsigned char* end = channel.buffer.get() + channel.bytes_in_buffer;
      const unsigned char* p = start + 1;
      while (p < end && is_ordinary(*p)) ++p;
      field.add_run(start, static_cast<std::size_t>(p - start));
      channel.position = static_cast<std::uint16_t>(p - channel.buffer.get());
      after_line_feed = false;
      continue;
    }
    if (b == kEndOfData || b == ',') return;  // 3. nothing more to consume
    if (b == 0) continue;
    if (b == '\n') {
      field.add('\n');
      after_line_feed = true;
      continue;
    }
    if (b == '\r') {
      if (after_line_feed) {
        after_line_feed = false;
        continue;
      }
      break;
    }
    if (b == ' ') break;
    field.add(static_cast<unsigned char>(b));
    after_line_feed = false;
  }
  // 3. What follows the delimiter belongs to it.
  if (b == ' ') {
    do {
      b = next_byte(channel);
    } while (b == ' ');
    if (b == ',' || b == kEndOfData) return;
    if (b != '\r') {
      step_back(channel, b);
      return;
    }
  }
  // A carriage return: a line feed after it is part of the line end.
  if (channel.device != kFileChannel) return;
  b = next_byte(channel);
  if (b == '\n' || b == kEndOfData) return;
  step_back(channel, b);
}

void read_number_field(unsigned number, float& variable) {
  Channel& channel = find_channel(number);
  if (channel.mode == kOutputMode) raise_error(kInputPastEnd);
  FieldText field;
  read_field_text(channel, field);
  variable = scan_single(field.view()).value;
}

std::int16_t at_end_of_file(unsigned number) {
  Channel& channel = find_channel(number);
  switch (channel.device) {
    case kFileChannel: break;
    case kConsoleDevice: raise_error(kBadFileMode);
    case kCom1Device:
    case kCom2Device: {
      int b = read_device_byte(channel);
      if (b == kEndOfData) return -1;
      channel.pushed_back = b;
      return 0;
    }
    default: raise_error(kIllegalFunctionCall);
  }
  if (channel.mode == kOutputMode) raise_error(kBadFileMode);
  if (channel.exhausted) return -1;
  if (read_byte(channel) == kEndOfData) return -1;
  unread_byte(channel);
  return 0;
}

}  // namespace kelvor
