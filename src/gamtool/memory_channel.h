// An input channel of kelvor's kind over bytes held in memory.  The bytes sit
// in an anonymous memory file, so the channel reads them block by block with
// the very reads, buffer and end-of-data rules of a channel opened on a .GAM
// file; nothing of the run's channel table is touched, so any thread may have
// one of its own.
#pragma once

#include <cstddef>
#include <string_view>

#include "textio/channels.h"

namespace gamtool {

class MemoryChannel {
 public:
  // Throws std::system_error when no memory file can be had.
  explicit MemoryChannel(std::string_view bytes);
  ~MemoryChannel();
  MemoryChannel(const MemoryChannel&) = delete;
  MemoryChannel& operator=(const MemoryChannel&) = delete;

  kelvor::Channel& channel() { return channel_; }
  // The offset in the bytes of the next byte the channel delivers.
  std::size_t offset() const;
  // kelvor's end test on a file channel: no byte left before the end of the
  // data (the end of the bytes or a 1A hex byte).
  bool at_end();

 private:
  kelvor::Channel channel_;
};

}  // namespace gamtool
