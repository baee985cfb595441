#include "textio/channels.h"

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
  ChannelKind kind;
  bool input, output;
};
constexpr DeviceName kDevices[] = {
    {"KYBD", ChannelKind::kKeyboard, true, false}, {"SCRN", ChannelKind::kScreen, false, true},
    {"CONS", ChannelKind::kConsole, false, true},  {"COM1", ChannelKind::kCom1, true, true},
    {"COM2", ChannelKind::kCom2, true, true},      {"LPT1", ChannelKind::kLpt1, false, true},
    {"LPT2", ChannelKind::kLpt2, false, true},     {"LPT3", ChannelKind::kLpt3, false, true},
    {"PIPE", ChannelKind::kConsole, false, false},  // known only to be refused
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

// ---- Byte sources

platform::IoResult MemorySource::read(unsigned char* into, std::size_t size) {
  const std::size_t n = size < bytes_.size() - at_ ? size : bytes_.size() - at_;
  std::memcpy(into, bytes_.data() + at_, n);
  at_ += n;
  return {platform::Condition::kOk, n};
}

platform::IoResult HandleSource::read(unsigned char* into, std::size_t size) {
  return platform::read_block_quietly(handle_, into, size, false);
}

std::uint64_t HandleSource::bytes_left() const {
  return regular_file_ ? platform::bytes_after_position(handle_) : 0;
}

// ---- Channels on their own

std::unique_ptr<Channel> Channel::on_source(ByteSource& source, std::uint16_t block_size,
                                            bool char_device) {
  assert(block_size > 0);
  std::unique_ptr<Channel> channel(new Channel);
  channel->mode_ = kInputMode;
  channel->kind_ = char_device             ? ChannelKind::kDeviceFile
                   : source.reads_unseen() ? ChannelKind::kDiskFile
                                           : ChannelKind::kStreamFile;
  channel->source_ = &source;
  channel->buffer_size_ = block_size;
  channel->buffer_.reset(new unsigned char[block_size + kChannelBufferSlack]());
  return channel;
}

bool Channel::in_table() const { return g_table[number_].get() == this; }

Channel::~Channel() {
  // The threads go first: they read and write the handle.
  write_behind_.reset();
  read_ahead_.reset();
}

// ---- Input

platform::IoResult Channel::read_block_into(unsigned char* into) {
  if (source_ != nullptr) return source_->read(into, buffer_size_);
  if (!read_ahead_) return platform::read_block(handle_, into, buffer_size_, is_char_device());
  const platform::IoResult r = read_ahead_->take(into);
  platform::check_pending_signal();
  return r;
}

platform::IoResult Channel::take_block() {
  platform::IoResult r;
  if (next_block_waits_) [[unlikely]] {
    next_block_waits_ = false;
    r = next_block_read_;
    std::memcpy(buffer_.get(), next_block_.get(), r.count);
  } else {
    r = read_block_into(buffer_.get());
  }
  if (r.condition == platform::Condition::kOk && r.count != 0) {
    fill_ = static_cast<std::uint16_t>(r.count);
    position_ = 0;
    taken_ += r.count;
  }
  return r;
}

const platform::IoResult* Channel::read_next_block_early() {
  if (!reads_regular_file() || exhausted_) return nullptr;
  if (next_block_waits_) return &next_block_read_;
  if (!next_block_) {
    // Made once, and without it the program reads as before.
    const std::size_t room =
        buffer_size_ + kChannelBufferSlack + kJoinedBytes + kChannelBufferSlack;
    next_block_.reset(new (std::nothrow) unsigned char[room]());
    if (!next_block_) return nullptr;
  }
  next_block_read_ = read_block_into(next_block_.get());
  next_block_waits_ = true;
  return &next_block_read_;
}

std::uint64_t Channel::input_bytes_left() const {
  if (!is_file() || mode_ != kInputMode || exhausted_) return 0;
  const std::uint64_t in_buffer = position_ < fill_ ? fill_ - position_ : 0;
  const std::uint64_t unread =
      source_ != nullptr ? source_->bytes_left() : platform::bytes_after_position(handle_);
  return in_buffer + early_bytes() + unread;
}

void Channel::read_ahead() {
  if (!reads_regular_file() || source_ != nullptr || read_ahead_ || exhausted_) return;
  try {
    read_ahead_ = std::make_unique<platform::ReadAhead>(handle_, buffer_size_);
  } catch (const std::exception&) {
    // No thread to be had: the channel reads for itself.
  }
}

// ---- Output

void Channel::remove() {
  std::unique_ptr<Channel> gone = std::move(g_table[number_]);
  write_behind_.reset();  // its thread writes the handle
  if (handle_ >= 0) platform::close_handle(handle_);
}

// Closes and removes a channel whose write-out failed, then raises its error.
void Channel::fail_write(platform::Condition c, bool short_write) {
  const bool char_device = !writes_plain_file();
  remove();
  if (platform::is_device_failure(c)) raise_device_error(device_failure_of(c));
  if (char_device) raise_error(kDeviceIoError);
  if (short_write) raise_error(kDiskFull);
  raise_error(c == platform::Condition::kSharing ? kPermissionDenied : kPathFileAccessError);
}

// The outcome of a write-out of size bytes: nothing when it wrote them all.
void Channel::check_write_out(platform::IoResult r, std::size_t size) {
  if (r.condition == platform::Condition::kOk && r.count == size) return;
  const bool short_write = r.condition == platform::Condition::kShortWrite ||
                           (r.condition == platform::Condition::kOk && r.count < size);
  // A console-output device may take one byte less.
  if (short_write && kind_ == ChannelKind::kTerminalFile && r.count + 1 == size) return;
  fail_write(short_write ? platform::Condition::kShortWrite : r.condition, short_write);
}

void Channel::settle_writes() {
  const platform::WriteBehind::Outcome o = write_behind_->settle();
  write_behind_.reset();
  check_write_out(o.result, o.size);
}

void Channel::write_out(const unsigned char* bytes, std::size_t size) {
  if (write_behind_) {
    if (!write_behind_->failed() && size <= buffer_size_) {
      write_behind_->put(bytes, size);
      return;
    }
    settle_writes();
  }
  check_write_out(platform::write_block(handle_, bytes, size, is_char_device()), size);
}

void Channel::flush() {
  if (mode_ != kOutputMode || !is_file()) return;
  // The old content of the file is cut away at the first write-out.
  if (pending_truncation_) {
    pending_truncation_ = false;
    const platform::IoResult r = platform::write_block(handle_, nullptr, 0, is_char_device());
    if (r.condition != platform::Condition::kOk) fail_write(r.condition, false);
  }
  // The buffer is empty again before the write-out; with nothing waiting there is nothing to write.
  const std::size_t waiting = position_;
  position_ = 0;
  if (waiting == 0) return;
  // A failed or short write-out closes the channel before its error is raised.
  write_out(buffer_.get(), waiting);
}

// The buffer of a plain file channel takes the bytes, written out whenever it
// is full and more are to come.  long_in_one_piece: after a write-out, the
// rest of a text at least a buffer long is written out at once.
void Channel::fill_buffer(const unsigned char* bytes, std::size_t size, bool long_in_one_piece) {
  while (size > 0) {
    if (position_ == buffer_size_) {
      flush();
      if (long_in_one_piece && size >= buffer_size_) {
        write_out(bytes, size);
        return;
      }
    }
    std::size_t n = buffer_size_ - position_;
    if (n > size) n = size;
    std::memcpy(buffer_.get() + position_, bytes, n);
    position_ = static_cast<std::uint16_t>(position_ + n);
    bytes += n;
    size -= n;
  }
}

void Channel::carry_over(std::size_t end) {
  position_ = buffer_size_;
  flush();
  unsigned char* const buffer = buffer_.get();
  std::memcpy(buffer, buffer + buffer_size_, end - buffer_size_);
  position_ = static_cast<std::uint16_t>(end - buffer_size_);
}

void Channel::write_bytes(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  switch (kind_) {
    case ChannelKind::kScreen: write_screen_device(text); return;
    case ChannelKind::kConsole: platform::write_stdout(text); return;
    case ChannelKind::kDiskFile:
    case ChannelKind::kStreamFile:
    case ChannelKind::kDeviceFile:
    case ChannelKind::kTerminalFile: break;
    default: {
      const platform::IoResult r = platform::write_block(handle_, bytes, size, true);
      if (r.condition != platform::Condition::kOk || r.count != size)
        fail_write(r.condition, false);
      return;
    }
  }
  // Column: bytes of 32 and above count, CR goes back to 0; 8 bits wide.  A
  // channel without a line width (every file) never asks for it.
  if (line_width != 255) {
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] >= 32) {
        ++column;
      } else if (bytes[i] == 13) {
        column = 0;
      }
    }
  }
  if (is_char_device()) {
    for (std::size_t i = 0; i < size; ++i) {
      if (bytes[i] == 0x1A) continue;
      if (position_ == buffer_size_) flush();
      buffer_[position_++] = bytes[i];
    }
    return;
  }
  fill_buffer(bytes, size, true);
}

void Channel::write_lines(std::string_view lines) {
  // Each line is shorter than the buffer: none is written out in one piece.
  fill_buffer(reinterpret_cast<const unsigned char*>(lines.data()), lines.size(), false);
}

void Channel::write_line_end() {
  const bool cr_only =
      kind_ == ChannelKind::kScreen || kind_ == ChannelKind::kCom1 || kind_ == ChannelKind::kCom2;
  write_bytes(cr_only ? std::string_view("\r") : std::string_view("\r\n"));
  if (is_char_device()) flush();
}

// ---- Opening and closing

namespace {

[[noreturn]] void map_open_failure(platform::Condition c, std::uint8_t mode) {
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
  return other.is_file() && !(mode == kInputMode && other.mode() == kInputMode);
}

ChannelKind kind_of(const platform::OpenedFile& f) {
  if (f.regular_file) return ChannelKind::kDiskFile;
  if (f.char_device) return f.console ? ChannelKind::kTerminalFile : ChannelKind::kDeviceFile;
  return ChannelKind::kStreamFile;
}

// The node of a named device on Linux, and the one tried where it is missing.
struct DeviceNode {
  const char* node;
  const char* fallback;
};
DeviceNode node_of(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::kCom1: return {"/dev/ttyS0", nullptr};
    case ChannelKind::kCom2: return {"/dev/ttyS1", nullptr};
    case ChannelKind::kLpt1: return {"/dev/lp0", "/dev/usb/lp0"};
    case ChannelKind::kLpt2: return {"/dev/lp1", "/dev/usb/lp1"};
    case ChannelKind::kLpt3: return {"/dev/lp2", "/dev/usb/lp2"};
    default: return {nullptr, nullptr};
  }
}

}  // namespace

void open_channel(std::string_view name, std::uint16_t number, std::int16_t record_length,
                  std::uint16_t mode_word) {
  // No memory for a name, a path or a record is no memory for the channel.
  try {
    // The checks keep their order, since the first failure decides the error: a number word with
    // a high byte, an empty name.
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
    const auto mode = static_cast<std::uint8_t>(mode_word & 0xFF);
    std::unique_ptr<Channel> channel;

    if (device != nullptr) {
      // A named device opens through its device, with no file and no same-file check.
      if (std::string_view(device->name) == "PIPE") raise_error(kFeatureRemoved);
      if ((mode == kInputMode && !device->input) || (mode == kOutputMode && !device->output))
        raise_error(kBadFileMode);
      const std::string_view options = name.substr(5);
      channel.reset(new Channel);
      channel->kind_ = device->kind;
      channel->full_path_.assign(name);
      channel->buffer_size_ = 0;
      if (device->kind == ChannelKind::kKeyboard && !platform::stdin_is_console())
        raise_error(kDeviceUnavailable);
      if (device->kind >= ChannelKind::kLpt1) {
        const std::size_t b = options.find_first_not_of(' ');
        const std::size_t e = options.find_last_not_of(' ');
        const std::string_view trimmed =
            b == std::string_view::npos ? std::string_view() : options.substr(b, e - b + 1);
        const bool bin = trimmed.size() == 3 && upper(trimmed[0]) == 'B' &&
                         upper(trimmed[1]) == 'I' && upper(trimmed[2]) == 'N';
        if (!trimmed.empty() && !bin) raise_error(kBadFileName);
      }
      DeviceNode d = node_of(device->kind);
      if (d.node != nullptr) {
        if (!platform::device_exists(d.node) &&
            (d.fallback == nullptr || !platform::device_exists(d.fallback))) {
          raise_error(kDeviceUnavailable);
        }
        if (!platform::device_exists(d.node)) d.node = d.fallback;
        const platform::OpenedFile f = platform::open_device(d.node, mode == kOutputMode);
        if (f.condition != platform::Condition::kOk) raise_error(kDeviceUnavailable);
        channel->handle_ = f.handle;
        if (device->kind == ChannelKind::kCom1 || device->kind == ChannelKind::kCom2) {
          platform::set_raw_mode(f.handle);
          platform::set_serial_line(f.handle, options);
        }
      }
      if (device->kind == ChannelKind::kKeyboard) platform::hold_keyboard_raw();  // until closed
    } else {
      // The same file by its canonical name.
      for (const auto& other : g_table) {
        if (other && conflicts(*other, mode) && other->full_path_ == path.text)
          raise_error(kFileAlreadyOpen);
      }
      // Output opens the existing file or creates it, its old content kept until the first
      // write-out; a failure of the system becomes its run-time error.
      const platform::OpenedFile f = mode == kOutputMode ? platform::open_for_writing(path.text)
                                                         : platform::open_for_reading(path.text);
      if (f.condition != platform::Condition::kOk) map_open_failure(f.condition, mode);
      // The same file by its identity: another spelling, a link.
      for (const auto& other : g_table) {
        if (other && conflicts(*other, mode) && other->file_device_ == f.device &&
            other->file_inode_ == f.inode) {
          platform::abandon_opening(f.handle);
          raise_error(kFileAlreadyOpen);
        }
      }
      // The channel record with its buffer, of one byte on a character device.
      channel.reset(new (std::nothrow) Channel);
      std::uint16_t size = record_length == -1 ? 512 : static_cast<std::uint16_t>(record_length);
      if (f.char_device) size = 1;
      if (channel)
        channel->buffer_.reset(new (std::nothrow) unsigned char[size + kChannelBufferSlack]());
      if (!channel || !channel->buffer_) {
        platform::abandon_opening(f.handle);
        raise_error(kOutOfMemory);
      }
      channel->kind_ = kind_of(f);
      channel->handle_ = f.handle;
      channel->full_path_ = std::move(path.text);
      channel->file_device_ = f.device;
      channel->file_inode_ = f.inode;
      channel->buffer_size_ = size;
      if (f.char_device) {
        if (!platform::set_raw_mode(f.handle)) {
          platform::close_handle(f.handle);
          raise_error(kDeviceIoError);
        }
      } else if (mode == kOutputMode) {
        channel->pending_truncation_ = true;
      }
    }
    channel->number_ = static_cast<std::uint8_t>(number);
    channel->mode_ = mode;
    channel->order_ = g_next_order++;
    g_table[number] = std::move(channel);
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfMemory);
  }
}

void close_channel(Channel& channel) {
  if (channel.writes_plain_file()) channel.flush();
  if (channel.write_behind_) channel.settle_writes();
  std::unique_ptr<Channel> gone = std::move(g_table[channel.number_]);
  gone->read_ahead_.reset();  // its thread reads the handle
  if (gone->kind_ == ChannelKind::kKeyboard) platform::release_keyboard_raw();
  if (gone->handle_ < 0) return;
  const platform::Condition c = platform::close_handle(gone->handle_);
  if (c == platform::Condition::kOk) return;
  if (platform::is_device_failure(c)) raise_device_error(device_failure_of(c));
  raise_error(gone->is_char_device() ? kDeviceIoError : kPathFileAccessError);
}

void close_all_channels() {
  for (;;) {
    Channel* first = nullptr;
    for (const auto& c : g_table) {
      if (c && (first == nullptr || c->order_ < first->order_)) first = c.get();
    }
    if (first == nullptr) return;
    close_channel(*first);
  }
}

// ---- Writing behind

WriteBehindScope::WriteBehindScope(Channel& output) : number_(output.number_), channel_(&output) {
  if (output.mode_ != kOutputMode || output.kind_ != ChannelKind::kDiskFile || output.write_behind_)
    return;
  try {
    output.write_behind_ =
        std::make_unique<platform::WriteBehind>(output.handle_, output.buffer_size_);
  } catch (const std::exception&) {
    // No thread to be had: the channel writes for itself.
  }
}

WriteBehindScope::~WriteBehindScope() {
  Channel* channel = live_channel();
  if (channel == nullptr || !channel->write_behind_) return;
  const platform::WriteBehind::Outcome o = channel->write_behind_->settle();
  channel->write_behind_.reset();
  if (o.result.condition != platform::Condition::kOk || o.result.count != o.size) channel->remove();
}

// The channel while it is open: a failed write closes it.
Channel* WriteBehindScope::live_channel() const {
  return g_table[number_].get() == channel_ ? channel_ : nullptr;
}

void WriteBehindScope::write_lines(std::string_view lines) {
  find_channel(number_).write_lines(lines);
}

void WriteBehindScope::settle() {
  Channel* channel = live_channel();
  if (channel != nullptr && channel->write_behind_) channel->settle_writes();
}

}  // namespace kelvor
