#include "platform/read_ahead.h"

#include <cstring>

#include "platform/threads.h"

namespace kelvor::platform {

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
  room_.wake();
  thread_.join();
}

void ReadAhead::start() {
  started_ = true;
  try {
    thread_ = start_helper_thread([this] { read_blocks(); });
  } catch (const std::exception&) {
    ended_ = true;  // no thread: every take reads for itself
  }
}

bool ReadAhead::room_for_more(std::uint64_t read) const {
  return read - taken_ <= kBlocks - kRefill;
}

void ReadAhead::read_blocks() {
  for (std::uint64_t read = 0;; ++read) {
    if (read - taken_ == kBlocks)
      room_.wait_until([&] { return stopping_ || room_for_more(read); });
    if (stopping_) return;
    // The slot is the thread's own until read_ moves past it.
    const unsigned slot = static_cast<unsigned>(read % kBlocks);
    const IoResult r =
        read_block_quietly(handle_, bytes_.get() + slot * block_size_, block_size_, false);
    results_[slot] = r;
    read_ = read + 1;
    const bool last = r.condition != Condition::kOk || r.count == 0;
    if (last) ended_ = true;
    ready_.wake();
    if (last) return;
  }
}

IoResult ReadAhead::take(void* buffer) {
  if (!started_) start();
  const std::uint64_t taken = taken_.load(std::memory_order_relaxed);
  ready_.wait_until([&] { return read_ != taken || ended_; });
  // Every block the thread read is taken: it has stopped.
  if (read_ == taken) return read_block_quietly(handle_, buffer, block_size_, false);
  // The thread does not touch a slot that is read and not yet taken.
  const unsigned slot = static_cast<unsigned>(taken % kBlocks);
  const IoResult r = results_[slot];
  std::memcpy(buffer, bytes_.get() + slot * block_size_, r.count);
  taken_ = taken + 1;
  room_.wake_if([&] { return room_for_more(read_); });
  return r;
}

}  // namespace kelvor::platform
