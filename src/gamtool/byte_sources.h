// The inputs of gamtool's commands as kelvor's channels read them: a file of
// the host by its own path or standard input, or bytes in memory, perhaps
// with the line feeds that follow no carriage return read as CR LF.
#pragma once

#include <cstddef>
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

// An input channel of kelvor's kind on a file or on bytes, outside kelvor's
// channel table: any thread may have one of its own.
class InputOf {
 public:
  InputOf() = default;
  ~InputOf();
  InputOf(const InputOf&) = delete;
  InputOf& operator=(const InputOf&) = delete;

  // A file by its path ("-" is standard input); false with the system's
  // reason.
  bool open(const std::string& path, std::string& reason, bool crlf_fix);
  // Bytes in memory, kept by the input.
  void open_bytes(std::string_view bytes, bool crlf_fix);

  kelvor::Channel& channel() { return *channel_; }
  std::size_t line_feeds_fixed() const { return fix_ ? fix_->fixed() : 0; }

 private:
  void start(bool crlf_fix);

  kelvor::platform::HostInput host_;
  std::string bytes_;
  std::unique_ptr<kelvor::ByteSource> source_;
  std::unique_ptr<CrlfFixSource> fix_;
  std::unique_ptr<kelvor::Channel> channel_;
};

}  // namespace gamtool
