// Numbered channels: the channel table, opening, the 512-byte buffer of a
// file channel and closing.  Channel 0, the console, is not in the table.
//
// A channel owns its buffer.  On input the buffer holds the block taken in
// last and a cursor, the place of the next byte in it; the next block is read
// by the channel alone (take_block), from its file or from a byte source,
// perhaps a moment early where nobody can see when (read_next_block_early).
// On output the buffer gathers bytes and goes out whole.
#pragma once

#include <cassert>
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

// What a channel is open on.  The first four are opened on a file name.
enum class ChannelKind : std::uint8_t {
  kDiskFile,      // a regular file (or bytes in memory): nobody can see when a block is read
  kStreamFile,    // a pipe, a FIFO, a socket
  kDeviceFile,    // a character device (NUL, a serial line): a one-byte buffer, raw mode
  kTerminalFile,  // a character device that is a terminal (CON)
  // The named devices, opened by their names.
  kKeyboard,  // KYBD:
  kScreen,    // SCRN:
  kConsole,   // CONS:
  kCom1,
  kCom2,
  kLpt1,
  kLpt2,
  kLpt3,
};

// The bytes that may be read after a field text of an input buffer: a text that ends near the end
// of the buffer is loaded as a whole word.
inline constexpr std::size_t kTextReadSlack = 8;
// The room after the end of a channel's buffer, allocated with it: on input 0 bytes that are there
// to be read, never written (kTextReadSlack of them are); on output the room that a table line
// made in place may run on into (piece_room).
inline constexpr std::size_t kChannelBufferSlack = 48;
static_assert(kTextReadSlack <= kChannelBufferSlack);
// The room for a record joined from the end of one block and the start of the next.
inline constexpr std::size_t kJoinedBytes = 128;

// Where the blocks of an input channel opened on no file come from: a file of
// the host by its own path, standard input, bytes in memory.  Each read gives
// what a read of the channel's file would: up to size bytes, 0 at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual platform::IoResult read(unsigned char* into, std::size_t size) = 0;
  // Nobody can see when a block is read (a regular file, memory): the
  // channel may read its next block early.
  virtual bool reads_unseen() const = 0;
  // The bytes not yet read, where they can be told; 0 otherwise.
  virtual std::uint64_t bytes_left() const { return 0; }
};

// Bytes in memory, read as a file of them would be.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  platform::IoResult read(unsigned char* into, std::size_t size) override;
  bool reads_unseen() const override { return true; }
  std::uint64_t bytes_left() const override { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A handle of the host: a file opened by its own path, standard input.
class HandleSource final : public ByteSource {
 public:
  HandleSource(int handle, bool regular_file) : handle_(handle), regular_file_(regular_file) {}
  platform::IoResult read(unsigned char* into, std::size_t size) override;
  bool reads_unseen() const override { return regular_file_; }
  std::uint64_t bytes_left() const override;

 private:
  int handle_;
  bool regular_file_;
};

class Channel {
 public:
  // An input channel on a byte source, outside the channel table, so that any
  // thread may have one of its own: blocks of block_size bytes, with the
  // reading rules of a file channel of that kind (kDiskFile where nobody can
  // see when a block is read, else kStreamFile, or kDeviceFile with a block
  // of one byte).  The source outlives the channel.
  static std::unique_ptr<Channel> on_source(ByteSource& source, std::uint16_t block_size = 512,
                                            bool char_device = false);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // ---- What it is
  std::uint8_t number() const { return number_; }
  std::uint8_t mode() const { return mode_; }
  ChannelKind kind() const { return kind_; }
  const std::string& full_path() const { return full_path_; }
  // Opened on a file name, not a named device.
  bool is_file() const { return kind_ <= ChannelKind::kTerminalFile; }
  bool is_char_device() const {
    return kind_ == ChannelKind::kDeviceFile || kind_ == ChannelKind::kTerminalFile;
  }
  // An input channel on a regular file: its blocks are read with nobody able
  // to see when.
  bool reads_regular_file() const { return kind_ == ChannelKind::kDiskFile && mode_ == kInputMode; }
  // An output file channel that is no character device: its bytes go out as
  // they are, by whole buffers.
  bool writes_plain_file() const {
    return mode_ == kOutputMode &&
           (kind_ == ChannelKind::kDiskFile || kind_ == ChannelKind::kStreamFile);
  }
  std::uint16_t buffer_size() const { return buffer_size_; }
  // Open in the channel table (not a channel on a byte source of its own).
  bool in_table() const;
  // The handle of the file or device; -1 for a channel on a byte source and
  // for the keyboard, the screen and the console.
  int handle() const { return handle_; }

  // ---- Input: the block taken in and the cursor
  const unsigned char* bytes() const { return buffer_.get(); }
  std::size_t fill() const { return fill_; }
  std::size_t position() const { return position_; }
  void move_to(std::size_t position) {
    assert(position <= fill_);
    position_ = static_cast<std::uint16_t>(position);
  }
  // The end of the data has been met (an empty read, a 1A hex byte): nothing
  // more is delivered.
  bool exhausted() const { return exhausted_; }
  void end_data() { exhausted_ = true; }
  // The next block into the buffer: the block read early where one waits,
  // else a read of the file or the source.  Where the read gives bytes they
  // become the buffer, the cursor at its start; an empty or failed read
  // leaves the buffer as it was.
  platform::IoResult take_block();
  // The next block of an input channel on a regular file, read now, where
  // nobody can see when, and kept for take_block, which gives it with the
  // read's outcome as its own read would have; the block already read when
  // one waits.  Null where there is no room for it.
  const platform::IoResult* read_next_block_early();
  // The block read early (after read_next_block_early gave one).
  const unsigned char* early_block() const { return next_block_.get(); }
  std::size_t early_bytes() const { return next_block_waits_ ? next_block_read_.count : 0; }
  // Where the record joined across two blocks goes (kJoinedBytes, then
  // kChannelBufferSlack zero bytes), once read_next_block_early gave a block.
  unsigned char* joined_room() { return next_block_.get() + buffer_size_ + kChannelBufferSlack; }
  // The offset in the input of the next byte the channel delivers.
  std::uint64_t offset() const { return taken_ - fill_ + position_; }
  // The bytes of the input that the channel has yet to take in, as far as
  // they can be told (0 when they cannot).
  std::uint64_t input_bytes_left() const;
  // From its next block on, the channel reads its blocks ahead of the
  // program, on a thread of its own, until it is closed; the program takes
  // each block as its own read would have given it.  Only an input channel
  // on a regular file of the host; others, and a channel for which no thread
  // can be had, read for themselves.
  void read_ahead();
  bool reads_ahead() const { return read_ahead_ != nullptr; }
  // A byte of a device channel stepped back over, given again by the next read.
  int pushed_back = -1;

  // ---- Output
  // The column of the current line and the line width (255: no limit).
  std::uint8_t column = 0;
  std::uint8_t line_width = 255;
  // The buffer takes the bytes, written out when it is full (a device writes
  // at once).
  void write_bytes(std::string_view bytes);
  // Every waiting byte out; the first write-out cuts the file's old content.
  void flush();
  // The line end of the channel: CR LF, or CR alone for the screen and
  // serial devices.  Flushes a character-device file channel.
  void write_line_end();
  // A piece of at most kChannelBufferSlack bytes made in place in the buffer
  // of a plain file channel, with the same bytes and write-outs as
  // write_bytes of it: piece_room gives where it goes, a full buffer written
  // out first, and piece_made takes its size.  A piece that ran on past the
  // end of the buffer, into the room after it, has the full buffer written
  // out, and what ran on starts the next.
  char* piece_room() {
    assert(writes_plain_file());
    if (position_ == buffer_size_) flush();
    return reinterpret_cast<char*>(buffer_.get()) + position_;
  }
  void piece_made(std::size_t size) {
    assert(size <= kChannelBufferSlack);
    const std::size_t end = position_ + size;
    if (end > buffer_size_) [[unlikely]] {
      carry_over(end);
      return;
    }
    position_ = static_cast<std::uint16_t>(end);
  }
  // Lines, each shorter than the buffer, with the same bytes and write-outs
  // as write_bytes of each: none goes out in one piece of its own.
  void write_lines(std::string_view lines);

 private:
  friend void open_channel(std::string_view, std::uint16_t, std::int16_t, std::uint16_t);
  friend void close_channel(Channel&);
  friend void close_all_channels();
  friend class WriteBehindScope;
  Channel() = default;

  platform::IoResult read_block_into(unsigned char* into);
  void carry_over(std::size_t end);
  void fill_buffer(const unsigned char* bytes, std::size_t size, bool long_in_one_piece);
  void write_out(const unsigned char* bytes, std::size_t size);
  void settle_writes();
  void check_write_out(platform::IoResult r, std::size_t size);
  [[noreturn]] void fail_write(platform::Condition c, bool short_write);
  void remove();

  std::uint8_t number_ = 0;
  std::uint8_t mode_ = 0;
  ChannelKind kind_ = ChannelKind::kDiskFile;
  // Input: the end of the data met.  Output: the old content of the file is
  // yet to be cut away, at the first write-out.
  bool exhausted_ = false;
  bool pending_truncation_ = false;
  bool next_block_waits_ = false;
  int handle_ = -1;
  ByteSource* source_ = nullptr;  // an input on no file: where its blocks come from
  std::uint16_t buffer_size_ = 512;
  std::uint16_t fill_ = 0;                   // input: the bytes of the block taken in
  std::uint16_t position_ = 0;               // input: the next byte; output: the bytes waiting
  std::uint64_t taken_ = 0;                  // input: the bytes of every block taken in
  std::unique_ptr<unsigned char[]> buffer_;  // buffer_size_ bytes, then kChannelBufferSlack
  std::string full_path_;
  std::uint64_t file_device_ = 0, file_inode_ = 0;
  std::uint32_t order_ = 0;  // opening order: close_all_channels closes the first first
  // An input channel on a regular file: its blocks, read ahead (read_ahead).
  std::unique_ptr<platform::ReadAhead> read_ahead_;
  // An output channel on a regular file, while a WriteBehindScope lives on it.
  std::unique_ptr<platform::WriteBehind> write_behind_;
  // An input channel on a regular file: its next block, read before the
  // program asked for it, with the read's outcome, until take_block gives it;
  // and after it the joined room (kJoinedBytes, then kChannelBufferSlack zero
  // bytes).  Made at the first record that needs it.
  std::unique_ptr<unsigned char[]> next_block_;
  platform::IoResult next_block_read_;
};

// The lines of an output channel written behind the program, on a thread of
// its own, while this lives: the same write-outs as the channel makes for
// itself, only later.  A write that fails comes up at a later write-out or
// at settle(), raised as the write itself would have raised it.  So that
// nobody can see a write made late, the owner settles before anything else
// of the program shows.  Where the channel is no regular file, or no thread
// can be had, the channel writes for itself.
class WriteBehindScope {
 public:
  explicit WriteBehindScope(Channel& output);
  // Settles without raising: an error is on its way, and a failed write closes
  // the channel as it would have, without taking the place of that error.
  ~WriteBehindScope();
  WriteBehindScope(const WriteBehindScope&) = delete;
  WriteBehindScope& operator=(const WriteBehindScope&) = delete;

  // Lines, each shorter than the buffer (Channel::write_lines).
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

void close_channel(Channel& channel);
// Closes every channel.  When an error is raised by one close, the others
// stay open and the error goes up; the end of the program calls again.
void close_all_channels();

}  // namespace kelvor
