// Writing a file behind the program, on a thread of its own.
//
// The thread makes exactly the writes the program hands it, in their order,
// only later; each is a write_block of its own.  Once one has failed the
// thread makes no more, and the ones handed over after it are dropped: the
// program learns of the failure from failed() and settle(), and acts on it as
// if its own write had failed there.  Only for regular files, and only while
// nothing else of the program can be seen to happen before the writes it has
// handed over are made: the owner settles before it shows anything else.
//
// Once a termination signal is noted, the thread makes no write it has not
// begun: the end of the program waits for the write under way only, and the
// file holds the blocks written before it.  A put then acts on the signal (on
// the run's thread, the termination routine, which closes the file), and in
// that routine a put settles and writes its bytes itself where no write was
// left unmade, so that the lines made so far reach the file as far as that can
// be done without a queued write; else it drops them.  The run's waits for
// room and for a settle end for a signal too, which they act on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "platform/wakeup.h"

namespace kelvor::platform {

class WriteBehind {
 public:
  static constexpr unsigned kBlocks = 128;

  WriteBehind(int handle, std::size_t block_size);
  // Settles, then stops the thread; the handle stays open.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands over a write of size bytes, at most block_size.  On the run's thread
  // only.
  void put(const void* bytes, std::size_t size);
  // A write handed over has failed (settle tells how).
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // What came of the writes: the write that failed, with the size it was
  // asked to write, or a whole write (kOk, count == size).
  struct Outcome {
    IoResult result;
    std::size_t size = 0;
  };
  // Waits until every write handed over is made or dropped.
  Outcome settle();

 private:
  void write_blocks();
  bool stretch_waiting(std::uint64_t written) const;
  void put_while_ending(const void* bytes, std::size_t size);

  const int handle_;
  const std::size_t block_size_;
  std::unique_ptr<unsigned char[]> bytes_;  // kBlocks blocks, a ring
  std::size_t sizes_[kBlocks];
  // The ring's two ends, each moved by its own side (see platform/wakeup.h).
  std::atomic<std::uint64_t> queued_{0}, written_{0};  // blocks handed over, made or dropped
  Outcome outcome_;  // the thread's until written_ reaches queued_
  std::atomic<bool> failed_{false};
  std::atomic<bool> dropped_{false};  // a write was not made: a termination signal came first
  std::atomic<bool> settling_{false}, stopping_{false};
  // the program waits for room and for a settle, the thread for work
  RunWakeup room_, settled_;
  Wakeup work_;
  std::thread thread_;
};

}  // namespace kelvor::platform
