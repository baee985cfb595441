#include "platform/read_ahead.h"

#include <cstring>

#include "platform/signals.h"

namespace kelvor::platform {

namespace {

// The thread waits for room until this many blocks are free, so that it is
// woken once per stretch of blocks and not once per block.
constexpr unsigned kRefill = ReadAhead::kBlocks / 2;

}  // namespace

ReadAhead::ReadAhead(int handle, std::size_t block_size)
    : handle_(handle), block_size_(block_size), bytes_(new unsigned char[kBlocks * block_size]) {}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_one();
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

void ReadAhead::read_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (read_ - taken_ == kBlocks) {
      waiting_for_room_ = true;
      room_.wait(lock, [this] { return stopping_ || read_ - taken_ <= kBlocks - kRefill; });
      waiting_for_room_ = false;
    }
    if (stopping_) return;
    const unsigned slot = static_cast<unsigned>(read_ % kBlocks);
    lock.unlock();
    // The slot is the thread's own until read_ moves past it.
    const IoResult r = read_block_quietly(handle_, bytes_.get() + slot * block_size_, block_size_, false);
    lock.lock();
    results_[slot] = r;
    ++read_;
    const bool last = r.condition != Condition::kOk || r.count == 0;
    if (last) ended_ = true;
    if (waiting_for_block_) ready_.notify_one();
    if (last) return;
  }
}

IoResult ReadAhead::take(void* buffer) {
  if (!started_) start();
  std::unique_lock lock(mutex_);
  if (taken_ == read_) {
    if (ended_) {
      lock.unlock();
      return read_block_quietly(handle_, buffer, block_size_, false);
    }
    waiting_for_block_ = true;
    ready_.wait(lock, [this] { return taken_ != read_; });
    waiting_for_block_ = false;
  }
  const unsigned slot = static_cast<unsigned>(taken_ % kBlocks);
  const IoResult r = results_[slot];
  // The thread does not touch a read slot until it is taken.
  std::memcpy(buffer, bytes_.get() + slot * block_size_, r.count);
  ++taken_;
  if (waiting_for_room_ && read_ - taken_ <= kBlocks - kRefill) room_.notify_one();
  return r;
}

}  // namespace kelvor::platform
