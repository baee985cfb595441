#include "platform/write_behind.h"

#include <cstring>

#include "platform/signals.h"
#include "platform/threads.h"

namespace kelvor::platform {

namespace {

// The thread is woken once this many writes wait, or for a settle, so that it
// is woken once per stretch of blocks and not once per block; and a put that
// found no room is woken once that many blocks are free again.
constexpr unsigned kStretch = WriteBehind::kBlocks / 4;

}  // namespace

WriteBehind::WriteBehind(int handle, std::size_t block_size)
    : handle_(handle), block_size_(block_size), bytes_(new unsigned char[kBlocks * block_size]) {
  thread_ = start_helper_thread([this] { write_blocks(); });
}

WriteBehind::~WriteBehind() {
  settle();
  stopping_ = true;
  work_.wake();
  thread_.join();
}

bool WriteBehind::stretch_waiting(std::uint64_t written) const {
  return queued_ - written >= kStretch;
}

void WriteBehind::put(const void* bytes, std::size_t size) {
  if (termination_pending()) {
    check_pending_signal();  // the termination routine, which does not come back here
    put_while_ending(bytes, size);
    return;
  }
  const std::uint64_t queued = queued_.load(std::memory_order_relaxed);
  room_.wait_until([&] { return queued - written_ < kBlocks; });
  // The thread does not touch a slot until queued_ moves past it.
  const unsigned slot = static_cast<unsigned>(queued % kBlocks);
  std::memcpy(bytes_.get() + slot * block_size_, bytes, size);
  sizes_[slot] = size;
  queued_ = queued + 1;
  work_.wake_if([&] { return stretch_waiting(written_); });
}

void WriteBehind::put_while_ending(const void* bytes, std::size_t size) {
  settle();  // the write under way; the thread drops the rest
  if (dropped_ || failed_) {
    dropped_ = true;  // and everything after them
    return;
  }
  const IoResult r = write_block(handle_, bytes, size, false);
  outcome_ = {r, size};
  if (r.condition != Condition::kOk || r.count != size) failed_ = true;
}

WriteBehind::Outcome WriteBehind::settle() {
  if (written_ != queued_) {
    settling_ = true;
    work_.wake();
    settled_.wait_until([this] { return written_ == queued_; });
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
      work_.wait_until([&] {
        return stopping_ || (queued_ != written && (settling_ || stretch_waiting(written)));
      });
      continue;
    }
    // The slot is the thread's own until written_ moves past it.
    const unsigned slot = static_cast<unsigned>(written % kBlocks);
    if (failed_) {
      // Dropped, like every write after the one that failed.
    } else if (termination_pending()) {
      dropped_ = true;
    } else {
      const IoResult r =
          write_block(handle_, bytes_.get() + slot * block_size_, sizes_[slot], false);
      outcome_ = {r, sizes_[slot]};
      if (r.condition != Condition::kOk || r.count != sizes_[slot]) failed_ = true;
    }
    written_ = ++written;
    room_.wake_if([&] { return queued_ - written <= WriteBehind::kBlocks - kStretch; });
    settled_.wake_if([&] { return queued_ == written; });
  }
}

}  // namespace kelvor::platform
