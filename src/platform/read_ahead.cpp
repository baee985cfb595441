#include "platform/read_ahead.h"

#include <cstring>

#include "platform/signals.h"

namespace kelvor::platform {

// The ends of the ring are sequentially consistent atomics: a side that is
// about to wait sets its flag and then looks at the other end again, while
// the other side moves its end and then looks at the flag, so one of the two
// always sees the other.  A waiting side waits under the lock, and is woken
// under it.

namespace {

// A thread without room waits until this many blocks are free, so that it is
// woken once per stretch of blocks and not once per block.
constexpr unsigned kRefill = ReadAhead::kBlocks / 2;

}  // namespace

ReadAhead::ReadAhead(int handle, std::size_t block_size)
    : handle_(handle), block_size_(block_size), bytes_(new unsigned char[kBlocks * block_size]) {}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    room_.notify_one();
  }
  thread_.join();
}

void ReadAhead::start() {
  started_ = true;
  try {
    HelperThreadSignals quiet;
    thread_ = std::thread([this] { read_blocks(); });
  } catch (const std::exception&) {
    ended_ = true;  // no thread: every take reads for itself
  }
}

bool ReadAhead::room_for_more(std::uint64_t read) const { return read - taken_ <= kBlocks - kRefill; }

void ReadAhead::read_blocks() {
  for (std::uint64_t read = 0;; ++read) {
    if (read - taken_ == kBlocks) {
      std::unique_lock lock(mutex_);
      thread_waiting_ = true;
      room_.wait(lock, [&] { return stopping_ || room_for_more(read); });
      thread_waiting_ = false;
    }
    if (stopping_) return;
    // The slot is the thread's own until read_ moves past it.
    const unsigned slot = static_cast<unsigned>(read % kBlocks);
    const IoResult r = read_block_quietly(handle_, bytes_.get() + slot * block_size_, block_size_, false);
    results_[slot] = r;
    read_ = read + 1;
    const bool last = r.condition != Condition::kOk || r.count == 0;
    if (last) ended_ = true;
    if (taker_waiting_) {
      std::lock_guard lock(mutex_);
      ready_.notify_one();
    }
    if (last) return;
  }
}

IoResult ReadAhead::take(void* buffer) {
  if (!started_) start();
  const std::uint64_t taken = taken_.load(std::memory_order_relaxed);
  if (read_ == taken) {
    if (!ended_) {
      std::unique_lock lock(mutex_);
      taker_waiting_ = true;
      ready_.wait(lock, [&] { return read_ != taken || ended_; });
      taker_waiting_ = false;
    }
    // Every block the thread read is taken: it has stopped.
    if (read_ == taken) return read_block_quietly(handle_, buffer, block_size_, false);
  }
  // The thread does not touch a slot that is read and not yet taken.
  const unsigned slot = static_cast<unsigned>(taken % kBlocks);
  const IoResult r = results_[slot];
  std::memcpy(buffer, bytes_.get() + slot * block_size_, r.count);
  taken_ = taken + 1;
  if (thread_waiting_ && room_for_more(read_)) {
    std::lock_guard lock(mutex_);
    room_.notify_one();
  }
  return r;
}

}  // namespace kelvor::platform
