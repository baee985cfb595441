// Reading a regular file ahead of the program, on a thread of its own.
//
// The thread makes exactly the reads the program would make, one block of
// the channel's size after the other, only earlier; the program takes each
// block's bytes and outcome as its own read would have given them.  The
// thread starts at the first take, when the program's own first read would
// be made.  Once a read has ended the file or failed, the thread stops, and a
// take after that reads for itself, as does every take when no thread can be
// started.  Only for regular files: reading them early changes nothing
// anybody can see.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/wakeup.h"

namespace kelvor::platform {

class ReadAhead {
 public:
  // Blocks kept ready: enough to keep the program from waiting, few enough
  // that a program stopping early has hardly read more than it needed.
  static constexpr unsigned kBlocks = 128;

  ReadAhead(int handle, std::size_t block_size);
  // Stops the thread; the handle stays open.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block into buffer (block_size bytes), as read_block_quietly
  // would read it now.
  IoResult take(void* buffer);

 private:
  void read_blocks();

  void start();
  bool room_for_more(std::uint64_t read) const;

  const int handle_;
  const std::size_t block_size_;
  std::unique_ptr<unsigned char[]> bytes_;  // kBlocks blocks, a ring
  IoResult results_[kBlocks];
  // The ring's two ends, each moved by its own side (see platform/wakeup.h).
  // blocks read by the thread, taken by the program
  std::atomic<std::uint64_t> read_{0}, taken_{0};
  std::atomic<bool> ended_{false};  // the thread has read its last block
  std::atomic<bool> stopping_{false};
  Wakeup room_, ready_;   // the thread waits for room, the program for a block
  bool started_ = false;  // the program's own
  std::thread thread_;
};

}  // namespace kelvor::platform
