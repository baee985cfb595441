// Numbered channels: the channel table, opening, the 512-byte buffer of a
// file channel and closing.  Channel 0, the console, is not in the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "errors/device_error.h"
#include "platform/files.h"
#include "platform/read_ahead.h"
#include "platform/write_behind.h"

namespace kelvor {

enum ChannelModeCode : std::uint8_t { kInputMode = 1, kOutputMode = 2 };

enum DeviceNumber : std::int8_t {
  kFileChannel = 0,
  kKeyboardDevice = -2,
  kScreenDevice = -3,
  kConsoleDevice = -4,
  kCom1Device = -5,
  kCom2Device = -6,
  kLpt1Device = -7,
  kLpt2Device = -8,
  kLpt3Device = -9,
  kPipeDevice = -10,
};

// The bytes that may be read after a field text of an input buffer: a text that ends near the end
// of the buffer is loaded as a whole word.
inline constexpr std::size_t kTextReadSlack = 8;
// The room after the end of a channel's buffer, allocated with it: on input 0 bytes that are there
// to be read, never written (kTextReadSlack of them are); on output the room that a table line
// made in place may run on into (piece_room).
inline constexpr std::size_t kChannelBufferSlack = 48;
static_assert(kTextReadSlack <= kChannelBufferSlack);

struct Channel {
  std::uint8_t number = 0;
  std::uint8_t mode = 0;
  int handle = -1;
  std::int8_t device = kFileChannel;
  std::uint8_t line_width = 255;
  // flags
  bool exhausted = false;
  bool pending_truncation = false;
  bool char_device = false;
  bool console = false;
  bool regular_file = false;
  std::uint16_t buffer_size = 512;
  std::uint16_t bytes_in_buffer = 0;
  std::uint16_t position = 0;  // input: next byte; output: bytes waiting
  std::uint8_t column = 0;
  std::unique_ptr<unsigned char[]> buffer;  // buffer_size bytes, then kChannelBufferSlack
  std::string full_path;
  std::uint64_t file_device = 0, file_inode = 0;
  std::uint32_t order = 0;  // opening order: close_all_channels closes the first first
  int pushed_back = -1;     // device channels: a byte stepped back over
  // An input channel on a regular file: its blocks, read ahead (read_channel_ahead).
  std::unique_ptr<platform::ReadAhead> read_ahead;
  // An output channel on a regular file, while a BehindWrites lives on it.
  std::unique_ptr<platform::WriteBehind> write_behind;
  // An input channel on a regular file: its next block, read before the program asked for it
  // (read_next_block_early), with the read's outcome, until read_channel_block gives it; and after
  // it the room where a record that runs from one block into the next is joined (kJoinedBytes, then
  // kChannelBufferSlack zero bytes).  Made at the first such record.
  std::unique_ptr<unsigned char[]> next_block;
  platform::IoResult next_block_read;
  bool next_block_waits = false;
};

// The room for a record joined from the end of one block and the start of the next.
inline constexpr std::size_t kJoinedBytes = 128;

// The next block of a file channel's input into its buffer.
platform::IoResult read_channel_block(Channel& channel);
// The next block of an input channel on a regular file, read now, where nobody can see when, and
// kept for read_channel_block, which gives it with the read's outcome as its own read would have;
// the block already read when one waits.  Null where there is no room for it.
const platform::IoResult* read_next_block_early(Channel& channel);
// The bytes of the block read early that have yet to come into the buffer.
inline std::size_t bytes_read_early(const Channel& channel) {
  return channel.next_block_waits ? channel.next_block_read.count : 0;
}
// Where the record joined across two blocks goes (kJoinedBytes), once read_next_block_early has
// given a block.
inline unsigned char* joined_room(Channel& channel) {
  return channel.next_block.get() + channel.buffer_size + kChannelBufferSlack;
}

// An input channel on a regular file: the file is read by blocks of the
// buffer's size, and nobody can see when.
bool reads_regular_file(const Channel& channel);
// An output file channel that is no character device: its bytes go out as
// they are, by whole buffers.
bool writes_plain_file(const Channel& channel);
// The bytes of the input that the channel has yet to take in, as far as they
// can be told from its file (0 when they cannot).
std::uint64_t input_bytes_left(const Channel& channel);
// From its next block on, an input channel on a regular file reads its blocks
// ahead of the program, on a thread of its own, until it is closed; the
// program takes each block as its own read would have given it.  Other
// channels, and a channel for which no thread can be had, read for themselves.
void read_channel_ahead(Channel& channel);

// The lines of an output channel written behind the program, on a thread of
// its own, while this lives: the same write-outs as the channel makes for
// itself, only later.  The bytes go through write_lines alone; a write that
// fails comes up at a later write-out or at settle(), raised as the write
// itself would have raised it.  So that nobody can see a write made late, the
// owner settles before anything else of the program shows.  Where the channel
// is no regular file, or no thread can be had, the channel writes for itself.
class BehindWrites {
 public:
  explicit BehindWrites(Channel& output);
  // Settles without raising: an error is on its way, and a failed write closes
  // the channel as it would have, without taking the place of that error.
  ~BehindWrites();
  BehindWrites(const BehindWrites&) = delete;
  BehindWrites& operator=(const BehindWrites&) = delete;

  // Lines, each shorter than the buffer: the same bytes and write-outs as
  // writing each by itself with write_channel_bytes.
  void write_lines(std::string_view lines);
  // Waits for the write-outs handed over and raises the error of one that
  // failed; from here on the channel writes for itself.
  void settle();

 private:
  Channel* live_channel() const;
  std::uint8_t number_;
  Channel* channel_;
};

// Opens a channel; raises its run-time error on failure, leaving no record.
void open_channel(std::string_view name, std::uint16_t number, std::int16_t record_length,
                  std::uint16_t mode);
namespace channel_detail {
extern std::unique_ptr<Channel> g_table[256];
[[noreturn]] void bad_channel();
}  // namespace channel_detail

// The open channel of a number; error 52 when it is 0, above 255 or not open.
// Every statement on a channel starts here, so it is kept inline.
inline Channel& find_channel(unsigned number) {
  if (number - 1 >= 255 || !channel_detail::g_table[number]) channel_detail::bad_channel();
  return *channel_detail::g_table[number];
}

// The device failure behind a condition that platform::is_device_failure names.
DeviceFailure device_failure_of(platform::Condition condition);

void flush_channel(Channel& channel);
void close_channel(Channel& channel);
// Closes every channel.  When an error is raised by one close, the others
// stay open and the error goes up; the end of the program calls again.
void close_all_channels();

// The byte sink of an output channel: appends the bytes to its buffer,
// writing out a full buffer first (device channels write through at once).
void write_channel_bytes(Channel& channel, std::string_view bytes);

namespace channel_detail {
void carry_over(Channel& channel, std::size_t end);
}  // namespace channel_detail

// A piece of at most kChannelBufferSlack bytes made in place in the buffer of
// an output file channel that is not a character device, with the same bytes
// and write-outs as write_channel_bytes of it: piece_room gives where it goes,
// a full buffer written out first, and piece_made takes its size.  A piece
// that ran on past the end of the buffer, into the room after it, has the
// full buffer written out, and what ran on starts the next.
inline char* piece_room(Channel& channel) {
  if (channel.position == channel.buffer_size) flush_channel(channel);
  return reinterpret_cast<char*>(channel.buffer.get()) + channel.position;
}
inline void piece_made(Channel& channel, std::size_t size) {
  const std::size_t end = channel.position + size;
  if (end > channel.buffer_size) [[unlikely]] {
    channel_detail::carry_over(channel, end);
    return;
  }
  channel.position = static_cast<std::uint16_t>(end);
}

// The line end of an output channel: CR LF, or CR alone for the screen and
// serial devices.  Flushes a character-device file channel.
void write_channel_line_end(Channel& channel);

}  // namespace kelvor
