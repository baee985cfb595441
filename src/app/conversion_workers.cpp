#include "app/conversion_workers.h"

#include <cassert>

#include "errors/float_env.h"
#include "platform/threads.h"

namespace kelvor {

ConversionWorkers::ConversionWorkers(unsigned threads, float z0) : z0_(z0) {
  // Enough batches that every thread has one and the run fills the next
  // while it writes out the oldest.
  const std::size_t count = static_cast<std::size_t>(threads) + 2;
  // Default-initialised: the texts and lines stay untouched until used.
  for (std::size_t i = 0; i < count; ++i)
    batches_.push_back(std::unique_ptr<RecordBatch>(new RecordBatch));
  converted_.assign(count, 0);
  // Room for every thread first: a thread that runs must never be lost to a
  // vector that cannot grow.
  threads_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i)
      threads_.push_back(platform::start_helper_thread([this] { convert_batches(); }));
  } catch (...) {
    if (threads_.empty()) throw;  // with one thread at least, the work gets done
  }
}

ConversionWorkers::~ConversionWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

RecordBatch& ConversionWorkers::batch_to_fill() {
  assert(!all_handed_over());
  RecordBatch& batch = *batches_[handed_ % batches_.size()];
  batch.clear();
  return batch;
}

void ConversionWorkers::hand_over() {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    converted_[handed_ % batches_.size()] = 0;
    ++handed_;
    wake = idle_threads_ > 0;
  }
  if (wake) work_.notify_one();
}

RecordBatch& ConversionWorkers::converted_batch(std::size_t slot) {
  std::unique_lock lock(mutex_);
  if (!converted_[slot]) {
    run_waiting_ = true;
    done_.wait(lock, [&] { return converted_[slot] != 0; });
    run_waiting_ = false;
  }
  return *batches_[slot];
}

void ConversionWorkers::convert_batches() {
  // The precision and rounding of the run's own arithmetic.
  reset_floating_point();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (started_ == handed_) {
      ++idle_threads_;
      work_.wait(lock, [this] { return stopping_ || started_ != handed_; });
      --idle_threads_;
    }
    if (stopping_) return;
    const std::size_t slot = started_++ % batches_.size();
    lock.unlock();
    convert_batch(*batches_[slot], z0_);
    lock.lock();
    converted_[slot] = 1;
    if (run_waiting_) done_.notify_one();
  }
}

}  // namespace kelvor
