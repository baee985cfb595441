#include "platform/write_behind.h"

#include <cstring>

#include "platform/signals.h"

namespace kelvor::platform {

namespace {

// The thread is woken once this many writes wait, or for a settle, so that it
// is woken once per stretch of blocks and not once per block.
constexpr unsigned kStretch = WriteBehind::kBlocks / 4;

}  // namespace

WriteBehind::WriteBehind(int handle, std::size_t block_size)
    : handle_(handle), block_size_(block_size), bytes_(new unsigned char[kBlocks * block_size]) {
  HelperThreadSignals quiet;
  thread_ = std::thread([this] { write_blocks(); });
}

WriteBehind::~WriteBehind() {
  settle();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

void WriteBehind::put(const void* bytes, std::size_t size) {
  std::unique_lock lock(mutex_);
  if (queued_ - written_ == kBlocks) {
    waiting_for_room_ = true;
    room_.wait(lock, [this] { return queued_ - written_ < kBlocks; });
    waiting_for_room_ = false;
  }
  const unsigned slot = static_cast<unsigned>(queued_ % kBlocks);
  // The thread does not touch a slot until queued_ moves past it.
  std::memcpy(bytes_.get() + slot * block_size_, bytes, size);
  sizes_[slot] = size;
  ++queued_;
  if (thread_waiting_ && queued_ - written_ >= kStretch) work_.notify_one();
}

WriteBehind::Outcome WriteBehind::settle() {
  std::unique_lock lock(mutex_);
  if (written_ != queued_) {
    settling_ = true;
    if (thread_waiting_) work_.notify_one();
    settled_.wait(lock, [this] { return written_ == queued_; });
    settling_ = false;
  }
  return outcome_;
}

void WriteBehind::write_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Once woken, every write waiting is made; then the thread sleeps until a
    // stretch waits again, or a settle or the end asks for the rest.
    if (written_ == queued_) {
      if (stopping_) return;
      thread_waiting_ = true;
      work_.wait(lock, [this] {
        return stopping_ || (written_ != queued_ && (settling_ || queued_ - written_ >= kStretch));
      });
      thread_waiting_ = false;
      continue;
    }
    const unsigned slot = static_cast<unsigned>(written_ % kBlocks);
    if (!failed_.load(std::memory_order_relaxed)) {
      lock.unlock();
      // The slot is the thread's own until written_ moves past it.
      const IoResult r = write_block(handle_, bytes_.get() + slot * block_size_, sizes_[slot], false);
      lock.lock();
      outcome_ = {r, sizes_[slot]};
      if (r.condition != Condition::kOk || r.count != sizes_[slot]) failed_.store(true, std::memory_order_release);
    }
    ++written_;
    if (waiting_for_room_) room_.notify_one();
    if (settling_ && written_ == queued_) settled_.notify_one();
  }
}

}  // namespace kelvor::platform
