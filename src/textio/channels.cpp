#include "textio/channels.h"

#include <array>
#include <cstring>
#include <new>

#include "errors/device_error.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "textio/console_output.h"
#include "textio/full_path.h"

namespace kelvor {

namespace channel_detail {
std::unique_ptr<Channel> g_table[256];
void bad_channel() { raise_error(kBadFileNameOrNumber); }
}  // namespace channel_detail

namespace {

using channel_detail::g_table;
std::uint32_t g_next_order = 0;

struct DeviceName {
  const char* name;
  std::int8_t number;
  bool input, output;
};
constexpr DeviceName kDevices[] = {
    {"KYBD", kKeyboardDevice, true, false}, {"SCRN", kScreenDevice, false, true},
    {"CONS", kConsoleDevice, false, true},  {"COM1", kCom1Device, true, true},
    {"COM2", kCom2Device, true, true},      {"LPT1", kLpt1Device, false, true},
    {"LPT2", kLpt2Device, false, true},     {"LPT3", kLpt3Device, false, true},
    {"PIPE", kPipeDevice, false, false},
};

unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

const DeviceName* device_of(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return nullptr;
  for (const DeviceName& d : kDevices) {
    bool same = true;
    for (int i = 0; i < 4; ++i)
      same = same && upper(static_cast<unsigned char>(name[i])) == d.name[i];
    if (same) return &d;
  }
  return nullptr;
}

}  // namespace

DeviceFailure device_failure_of(platform::Condition c) {
  using platform::Condition;
  switch (c) {
    case Condition::kSharing: return DeviceFailure::kSharingViolation;
    case Condition::kWriteProtected: return DeviceFailure::kWriteProtected;
    case Condition::kNoSuchUnit: return DeviceFailure::kNoSuchUnit;
    case Condition::kDriveNotReady: return DeviceFailure::kDriveNotReady;
    case Condition::kUnknownMedium: return DeviceFailure::kUnknownMedium;
    case Condition::kCharDeviceNotReady: return DeviceFailure::kCharDeviceNotReady;
    default: return DeviceFailure::kOther;
  }
}

namespace {

void remove_channel(Channel& channel) {
  std::unique_ptr<Channel> gone = std::move(g_table[channel.number]);
  gone->write_behind.reset();  // its thread writes the handle
  if (gone->handle >= 0) platform::close_handle(gone->handle);
}

// Closes and removes a channel whose write-out failed, then raises its error.
[[noreturn]] void fail_write(Channel& channel, platform::Condition c, bool short_write) {
  bool char_device = channel.char_device || channel.device != kFileChannel;
  remove_channel(channel);
  if (platform::is_device_failure(c)) raise_device_error(device_failure_of(c));
  if (char_device) raise_error(kDeviceIoError);
  if (short_write) raise_error(kDiskFull);
  raise_error(c == platform::Condition::kSharing ? kPermissionDenied : kPathFileAccessError);
}

// The outcome of a write-out of size bytes: nothing when it wrote them all.
void check_write_out(Channel& channel, platform::IoResult r, std::size_t size) {
  if (r.condition == platform::Condition::kOk && r.count == size) return;
  bool short_write = r.condition == platform::Condition::kShortWrite ||
                     (r.condition == platform::Condition::kOk && r.count < size);
  // A console-output device may take one byte less.
  if (short_write && channel.char_device && channel.console && r.count + 1 == size) return;
  fail_write(channel, short_write ? platform::Condition::kShortWrite : r.condition, short_write);
}

void settle_writes(Channel& channel) {
  const platform::WriteBehind::Outcome o = channel.write_behind->settle();
  channel.write_behind.reset();
  check_write_out(channel, o.result, o.size);
}

void write_out(Channel& channel, const unsigned char* bytes, std::size_t size) {
  if (channel.write_behind) {
    if (!channel.write_behind->failed() && size <= channel.buffer_size) {
      channel.write_behind->put(bytes, size);
      return;
    }
    settle_writes(channel);
  }
  check_write_out(channel, platform::write_block(channel.handle, bytes, size, channel.char_device),
                  size);
}

void open_device_channel(const DeviceName& d, std::string_view name, std::uint8_t number,
                         std::uint8_t mode) {
  if (d.number == kPipeDevice) raise_error(kFeatureRemoved);
  if ((mode == kInputMode && !d.input) || (mode == kOutputMode && !d.output))
    raise_error(kBadFileMode);
  std::string_view options = name.substr(5);
  auto channel = std::make_unique<Channel>();
  channel->number = number;
  channel->mode = mode;
  channel->device = d.number;
  channel->full_path.assign(name);
  channel->buffer_size = 0;
  if (d.number == kKeyboardDevice && !platform::stdin_is_console()) raise_error(kDeviceUnavailable);
  const char* node = nullptr;
  const char* fallback = nullptr;
  switch (d.number) {
    case kCom1Device: node = "/dev/ttyS0"; break;
    case kCom2Device: node = "/dev/ttyS1"; break;
    case kLpt1Device:
      node = "/dev/lp0";
      fallback = "/dev/usb/lp0";
      break;
    case kLpt2Device:
      node = "/dev/lp1";
      fallback = "/dev/usb/lp1";
      break;
    case kLpt3Device:
      node = "/dev/lp2";
      fallback = "/dev/usb/lp2";
      break;
    default: break;
  }
  if (d.number <= kLpt1Device) {
    std::size_t b = options.find_first_not_of(' ');
    std::size_t e = options.find_last_not_of(' ');
    std::string_view trimmed =
        b == std::string_view::npos ? std::string_view() : options.substr(b, e - b + 1);
    bool bin = trimmed.size() == 3 && upper(trimmed[0]) == 'B' && upper(trimmed[1]) == 'I' &&
               upper(trimmed[2]) == 'N';
    if (!trimmed.empty() && !bin) raise_error(kBadFileName);
  }
  if (node != nullptr) {
    if (!platform::device_exists(node) &&
        (fallback == nullptr || !platform::device_exists(fallback))) {
      raise_error(kDeviceUnavailable);
    }
    if (!platform::device_exists(node)) node = fallback;
    platform::OpenedFile f = platform::open_device(node, mode == kOutputMode);
    if (f.condition != platform::Condition::kOk) raise_error(kDeviceUnavailable);
    channel->handle = f.handle;
    if (d.number == kCom1Device || d.number == kCom2Device) {
      platform::set_raw_mode(f.handle);
      platform::set_serial_line(f.handle, options);
    }
  }
  if (d.number == kKeyboardDevice) platform::hold_keyboard_raw();  // until close_channel
  channel->order = g_next_order++;
  g_table[number] = std::move(channel);
}

void map_open_failure(platform::Condition c, std::uint8_t mode) {
  using platform::Condition;
  if (platform::is_device_failure(c)) raise_device_error(device_failure_of(c));
  switch (c) {
    case Condition::kPathNotFound: raise_error(kPathNotFound);
    case Condition::kNoHandles: raise_error(kTooManyFiles);
    case Condition::kSharing: raise_error(kPermissionDenied);
    case Condition::kDenied: raise_error(kPathFileAccessError);
    case Condition::kCreateDenied: raise_error(kPathFileAccessError);
    case Condition::kNoMemory: raise_error(kOutOfMemory);
    default: raise_error(mode == kInputMode ? kFileNotFound : kTooManyFiles);
  }
}

// A file open on another channel conflicts unless both are for input.
bool conflicts(const Channel& other, std::uint8_t mode) {
  return other.device == kFileChannel && !(mode == kInputMode && other.mode == kInputMode);
}

void open_file_or_device(std::string_view name, std::uint16_t number, std::int16_t record_length,
                         std::uint16_t mode_word) {
  // The checks keep their order, since the first failure decides the error: a number word with a
  // high byte, an empty name.
  if ((number >> 8) != 0 || name.empty()) raise_error(kBadFileNameOrNumber);
  // A device name stays as typed; any other name becomes its full path, with no wildcard in its
  // last component.
  const DeviceName* device = device_of(name);
  FullPath path;
  if (device == nullptr) {
    path = build_full_path(name);
    if (path.last_has_wildcard) raise_error(kBadFileName);
  }
  // The channel number, a channel already open on it, and the record length.
  if (number == 0 || number > 255) raise_error(kBadFileNameOrNumber);
  if (g_table[number]) raise_error(kFileAlreadyOpen);
  if (record_length != -1 && record_length <= 0) raise_error(kIllegalFunctionCall);
  std::uint8_t mode = static_cast<std::uint8_t>(mode_word & 0xFF);
  // A named device opens through its device, with no file and no same-file check.
  if (device != nullptr) {
    open_device_channel(*device, name, static_cast<std::uint8_t>(number), mode);
    return;
  }
  // The same file by its canonical name.
  for (const auto& other : g_table) {
    if (other && conflicts(*other, mode) && other->full_path == path.text)
      raise_error(kFileAlreadyOpen);
  }
  // Output opens the existing file or creates it, its old content kept until the first write-out; a
  // failure of the system becomes its run-time error.
  platform::OpenedFile f = mode == kOutputMode ? platform::open_for_writing(path.text)
                                               : platform::open_for_reading(path.text);
  if (f.condition != platform::Condition::kOk) map_open_failure(f.condition, mode);
  // The same file by its identity: another spelling, a link.
  for (const auto& other : g_table) {
    if (other && conflicts(*other, mode) && other->file_device == f.device &&
        other->file_inode == f.inode) {
      platform::abandon_opening(f.handle);
      raise_error(kFileAlreadyOpen);
    }
  }
  // The channel record with its buffer, of one byte on a character device.
  std::unique_ptr<Channel> channel(new (std::nothrow) Channel);
  std::uint16_t size = record_length == -1 ? 512 : static_cast<std::uint16_t>(record_length);
  if (f.char_device) size = 1;
  if (channel) channel->buffer.reset(new (std::nothrow) unsigned char[size + kChannelBufferSlack]());
  if (!channel || !channel->buffer) {
    platform::abandon_opening(f.handle);
    raise_error(kOutOfMemory);
  }
  channel->number = static_cast<std::uint8_t>(number);
  channel->mode = mode;
  channel->handle = f.handle;
  channel->full_path = std::move(path.text);
  channel->file_device = f.device;
  channel->file_inode = f.inode;
  channel->char_device = f.char_device;
  channel->console = f.console;
  channel->regular_file = f.regular_file;
  channel->buffer_size = size;
  if (f.char_device) {
    if (!platform::set_raw_mode(f.handle)) {
      platform::close_handle(f.handle);
      raise_error(kDeviceIoError);
    }
  } else if (mode == kOutputMode) {
    channel->pending_truncation = true;
  }
  channel->order = g_next_order++;
  g_table[number] = std::move(channel);
}

}  // namespace

void open_channel(std::string_view name, std::uint16_t number, std::int16_t record_length,
                  std::uint16_t mode) {
  // No memory for a name, a path or a record is no memory for the channel.
  try {
    open_file_or_device(name, number, record_length, mode);
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfMemory);
  }
}

bool reads_regular_file(const Channel& channel) {
  return channel.device == kFileChannel && channel.mode == kInputMode && channel.regular_file;
}

bool writes_plain_file(const Channel& channel) {
  return channel.device == kFileChannel && channel.mode == kOutputMode && !channel.char_device;
}

std::uint64_t input_bytes_left(const Channel& channel) {
  if (channel.device != kFileChannel || channel.mode != kInputMode || channel.exhausted) return 0;
  const std::uint64_t in_buffer =
      channel.position < channel.bytes_in_buffer ? channel.bytes_in_buffer - channel.position : 0;
  return in_buffer + bytes_read_early(channel) + platform::bytes_after_position(channel.handle);
}

void read_channel_ahead(Channel& channel) {
  if (!reads_regular_file(channel) || channel.read_ahead || channel.exhausted) return;
  try {
    channel.read_ahead = std::make_unique<platform::ReadAhead>(channel.handle, channel.buffer_size);
  } catch (const std::exception&) {
    // No thread to be had: the channel reads for itself.
  }
}

namespace {

// The read of a file channel's next block, into the buffer or the room beside it.
platform::IoResult read_block_into(Channel& channel, unsigned char* into) {
  if (!channel.read_ahead) {
    return platform::read_block(channel.handle, into, channel.buffer_size, channel.char_device);
  }
  platform::IoResult r = channel.read_ahead->take(into);
  platform::check_pending_signal();
  return r;
}

}  // namespace

platform::IoResult read_channel_block(Channel& channel) {
  if (channel.next_block_waits) [[unlikely]] {
    channel.next_block_waits = false;
    std::memcpy(channel.buffer.get(), channel.next_block.get(), channel.next_block_read.count);
    return channel.next_block_read;
  }
  return read_block_into(channel, channel.buffer.get());
}

const platform::IoResult* read_next_block_early(Channel& channel) {
  if (!reads_regular_file(channel) || channel.exhausted) return nullptr;
  if (channel.next_block_waits) return &channel.next_block_read;
  if (!channel.next_block) {
    // Made once, and without it the program reads as before.
    const std::size_t room =
        channel.buffer_size + kChannelBufferSlack + kJoinedBytes + kChannelBufferSlack;
    channel.next_block.reset(new (std::nothrow) unsigned char[room]());
    if (!channel.next_block) return nullptr;
  }
  channel.next_block_read = read_block_into(channel, channel.next_block.get());
  channel.next_block_waits = true;
  return &channel.next_block_read;
}

void flush_channel(Channel& channel) {
  if (channel.mode != kOutputMode || channel.device != kFileChannel) return;
  // The old content of the file is cut away at the first write-out.
  if (channel.pending_truncation) {
    channel.pending_truncation = false;
    platform::IoResult r = platform::write_block(channel.handle, nullptr, 0, channel.char_device);
    if (r.condition != platform::Condition::kOk) fail_write(channel, r.condition, false);
  }
  // The buffer is empty again before the write-out; with nothing waiting there is nothing to write.
  std::size_t waiting = channel.position;
  channel.position = 0;
  if (waiting == 0) return;
  // A failed or short write-out closes the channel before its error is raised.
  write_out(channel, channel.buffer.get(), waiting);
}

void close_channel(Channel& channel) {
  if (channel.device == kFileChannel && channel.mode == kOutputMode && !channel.char_device)
    flush_channel(channel);
  if (channel.write_behind) settle_writes(channel);
  std::unique_ptr<Channel> gone = std::move(g_table[channel.number]);
  gone->read_ahead.reset();  // its thread reads the handle
  if (gone->device == kKeyboardDevice) platform::release_keyboard_raw();
  if (gone->handle < 0) return;
  platform::Condition c = platform::close_handle(gone->handle);
  if (c == platform::Condition::kOk) return;
  if (platform::is_device_failure(c)) raise_device_error(device_failure_of(c));
  raise_error(gone->char_device ? kDeviceIoError : kPathFileAccessError);
}

void close_all_channels() {
  for (;;) {
    Channel* first = nullptr;
    for (const auto& c : g_table) {
      if (c && (first == nullptr || c->order < first->order)) first = c.get();
    }
    if (first == nullptr) return;
    close_channel(*first);
  }
}

namespace {

// The buffer of a plain file channel takes the bytes, written out whenever it
// is full and more are to come.  long_in_one_piece: after a write-out, the
// rest of a text at least a buffer long is written out at once.
void fill_buffer(Channel& channel, const unsigned char* bytes, std::size_t size,
                 bool long_in_one_piece) {
  while (size > 0) {
    if (channel.position == channel.buffer_size) {
      flush_channel(channel);
      if (long_in_one_piece && size >= channel.buffer_size) {
        write_out(channel, bytes, size);
        return;
      }
    }
    std::size_t n = channel.buffer_size - channel.position;
    if (n > size) n = size;
    std::memcpy(channel.buffer.get() + channel.position, bytes, n);
    channel.position = static_cast<std::uint16_t>(channel.position + n);
    bytes += n;
    size -= n;
  }
}

}  // namespace

void channel_detail::carry_over(Channel& channel, std::size_t end) {
  channel.position = channel.buffer_size;
  flush_channel(channel);
  unsigned char* const buffer = channel.buffer.get();
  std::memcpy(buffer, buffer + channel.buffer_size, end - channel.buffer_size);
  channel.position = static_cast<std::uint16_t>(end - channel.buffer_size);
}

void write_channel_bytes(Channel& channel, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  if (channel.device != kFileChannel) {
    switch (channel.device) {
      case kScreenDevice: write_screen_device(text); return;
      case kConsoleDevice: platform::write_stdout(text); return;
      default: {
        platform::IoResult r = platform::write_block(channel.handle, bytes, size, true);
        if (r.condition != platform::Condition::kOk || r.count != size)
          fail_write(channel, r.condition, false);
        return;
      }
    }
  }
  // Column: bytes of 32 and above count, CR goes back to 0; 8 bits wide.  A
  // channel without a line width (every file) never asks for it.
  if (channel.line_width != 255) {
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] >= 32) {
        ++channel.column;
      } else if (bytes[i] == 13) {
        channel.column = 0;
      }
    }
  }
  if (channel.char_device) {
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] == 0x1A) continue;
      if (channel.position == channel.buffer_size) flush_channel(channel);
      channel.buffer[channel.position++] = bytes[i];
    }
    return;
  }
  fill_buffer(channel, bytes, size, true);
}

BehindWrites::BehindWrites(Channel& output) : number_(output.number), channel_(&output) {
  if (output.mode != kOutputMode || !output.regular_file || output.write_behind) return;
  try {
    output.write_behind =
        std::make_unique<platform::WriteBehind>(output.handle, output.buffer_size);
  } catch (const std::exception&) {
    // No thread to be had: the channel writes for itself.
  }
}

BehindWrites::~BehindWrites() {
  Channel* channel = live_channel();
  if (channel == nullptr || !channel->write_behind) return;
  const platform::WriteBehind::Outcome o = channel->write_behind->settle();
  channel->write_behind.reset();
  if (o.result.condition != platform::Condition::kOk || o.result.count != o.size)
    remove_channel(*channel);
}

// The channel while it is open: a failed write closes it.
Channel* BehindWrites::live_channel() const {
  return g_table[number_].get() == channel_ ? channel_ : nullptr;
}

void BehindWrites::write_lines(std::string_view lines) {
  // Each line is shorter than the buffer: none is written out in one piece.
  fill_buffer(find_channel(number_), reinterpret_cast<const unsigned char*>(lines.data()),
              lines.size(), false);
}

void BehindWrites::settle() {
  Channel* channel = live_channel();
  if (channel != nullptr && channel->write_behind) settle_writes(*channel);
}

void write_channel_line_end(Channel& channel) {
  bool cr_only = channel.device == kScreenDevice || channel.device == kCom1Device ||
                 channel.device == kCom2Device;
  write_channel_bytes(channel, cr_only ? std::string_view("\r") : std::string_view("\r\n"));
  if (channel.device == kFileChannel && channel.char_device) flush_channel(channel);
}

}  // namespace kelvor
