#include "platform/write_behind.h"

#include <cstring>

#include "platform/signals.h"

namespace kelvor::platform {

// The ends of the ring and the flags are sequentially consistent atomics: a
// side that is about to wait sets its flag and then looks at the other end
// again, while the other side moves its end and then looks at the flag, so
// one of the two always sees the other.  A waiting side waits under the lock,
// and is woken under it.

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
  stopping_ = true;
  {
    std::lock_guard lock(mutex_);
    work_.notify_one();
  }
  thread_.join();
}

bool WriteBehind::stretch_waiting(std::uint64_t written) const { return queued_ - written >= kStretch; }

void WriteBehind::put(const void* bytes, std::size_t size) {
  const std::uint64_t queued = queued_.load(std::memory_order_relaxed);
  if (queued - written_ == kBlocks) {
    std::unique_lock lock(mutex_);
    putter_waiting_ = true;
    room_.wait(lock, [&] { return queued - written_ < kBlocks; });
    putter_waiting_ = false;
  }
  // The thread does not touch a slot until queued_ moves past it.
  const unsigned slot = static_cast<unsigned>(queued % kBlocks);
  std::memcpy(bytes_.get() + slot * block_size_, bytes, size);
  sizes_[slot] = size;
  queued_ = queued + 1;
  if (thread_waiting_ && stretch_waiting(written_)) {
    std::lock_guard lock(mutex_);
    work_.notify_one();
  }
}

WriteBehind::Outcome WriteBehind::settle() {
  if (written_ != queued_) {
    std::unique_lock lock(mutex_);
    settling_ = true;
    if (thread_waiting_) work_.notify_one();
    settled_.wait(lock, [this] { return written_ == queued_; });
    settling_ = false;
  }
  return outcome_;
}

void WriteBehind::write_blocks() {
  for (std::uint64_t written = 0;;) {
    // Once woken, every write waiting is made; then the thread sleeps until a
    // stretch waits again, or a settle or the end asks for the rest.
    if (queued_ == written) {
      if (stopping_) return;
      std::unique_lock lock(mutex_);
      thread_waiting_ = true;
      work_.wait(lock, [&] { return stopping_ || (queued_ != written && (settling_ || stretch_waiting(written))); });
      thread_waiting_ = false;
      continue;
    }
    // The slot is the thread's own until written_ moves past it.
    const unsigned slot = static_cast<unsigned>(written % kBlocks);
    if (!failed_) {
      const IoResult r = write_block(handle_, bytes_.get() + slot * block_size_, sizes_[slot], false);
      outcome_ = {r, sizes_[slot]};
      if (r.condition != Condition::kOk || r.count != sizes_[slot]) failed_ = true;
    }
    written_ = ++written;
    if (putter_waiting_) {
      std::lock_guard lock(mutex_);
      room_.notify_one();
    }
    if (settling_ && queued_ == written) {
      std::lock_guard lock(mutex_);
      settled_.notify_one();
    }
  }
}

}  // namespace kelvor::platform
