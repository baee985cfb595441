// The inputs of gamtool's commands as kelvor's channels read them: a file of
// the host by its own path or standard input, or bytes in memory, perhaps
// with the line feeds that follow no carriage return read as CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_files.h"
#include "textio/channels.h"

namespace gamtool {

// Reads another source with a carriage return put before every line feed
// that follows none.
class CrlfFixSource final : public kelvor::ByteSource {
 public:
  explicit CrlfFixSource(kelvor::ByteSource& inner) : inner_(inner) {}
  kelvor::platform::IoResult read(unsigned char* into, std::size_t size) override;
  bool reads_unseen() const override { return inner_.reads_unseen(); }
  // The line feeds given a carriage return so far.
  std::size_t fixed() const { return fixed_; }

 private:
  kelvor::ByteSource& inner_;
  bool after_carriage_return_ = false;
  std::size_t fixed_ = 0;
};

// Sees every byte of an input as the channel reads it from its source, in
// order: a block or two ahead of the fields the reading has taken.
class ByteWatch {
 public:
  virtual void bytes_read(const unsigned char* bytes, std::size_t n) = 0;

 protected:
  ~ByteWatch() = default;
};

// Reads another source and shows each byte read to a watch.
class WatchedSource final : public kelvor::ByteSource {
 public:
  WatchedSource(kelvor::ByteSource& inner, ByteWatch& watch) : inner_(inner), watch_(watch) {}
  kelvor::platform::IoResult read(unsigned char* into, std::size_t size) override;
  bool reads_unseen() const override { return inner_.reads_unseen(); }
  std::uint64_t bytes_left() const override { return inner_.bytes_left(); }
  // An empty read has ended the input: nothing is read after it.
  bool ended() const { return ended_; }

 private:
  kelvor::ByteSource& inner_;
  ByteWatch& watch_;
  bool ended_ = false;
};

// An input channel of kelvor's kind on a file or on bytes, outside kelvor's
// channel table: any thread may have one of its own.
class InputOf {
 public:
  InputOf() = default;
  ~InputOf();
  InputOf(const InputOf&) = delete;
  InputOf& operator=(const InputOf&) = delete;

  // A file by its path ("-" is standard input); false with the system's
  // reason.  A watch, where given, sees the bytes the channel reads.
  bool open(const std::string& path, std::string& reason, bool crlf_fix,
            ByteWatch* watch = nullptr);
  // Bytes in memory, kept by the input.
  void open_bytes(std::string_view bytes, bool crlf_fix, ByteWatch* watch = nullptr);
  // Reads the bytes after the last block the channel read, to the end of the
  // input, for the watch alone (what lies after the end of the data): false
  // where a read fails.  The channel reads nothing more afterwards.
  // requires opened with a watch
  bool read_rest();

  kelvor::Channel& channel() { return *channel_; }
  // The input can be opened and read again to the same bytes: a regular
  // file or bytes in memory (not standard input, a pipe or a device).
  bool can_read_again() const {
    return host_.handle < 0 || (host_.regular_file && !host_.standard);
  }
  std::size_t line_feeds_fixed() const { return fix_ ? fix_->fixed() : 0; }

 private:
  void start(bool crlf_fix, ByteWatch* watch);

  kelvor::platform::HostInput host_;
  std::string bytes_;
  std::unique_ptr<kelvor::ByteSource> source_;
  std::unique_ptr<CrlfFixSource> fix_;
  std::unique_ptr<WatchedSource> watched_;
  std::unique_ptr<kelvor::Channel> channel_;
};

}  // namespace gamtool
