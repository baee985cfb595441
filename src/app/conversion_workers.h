// Threads that convert batches of records ahead of the run.  The run fills a
// batch, hands it over, and takes the batches back converted in the order it
// handed them over; a batch taken back is the run's only while it uses it
// within take_back, and is filled again later.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/record_batch.h"

namespace kelvor {

class ConversionWorkers {
 public:
  // Throws std::system_error when no thread can be started, std::bad_alloc
  // when the batches cannot be had.
  ConversionWorkers(unsigned threads, float z0);
  // Waits for the batches under way; the others are dropped.
  ~ConversionWorkers();
  ConversionWorkers(const ConversionWorkers&) = delete;
  ConversionWorkers& operator=(const ConversionWorkers&) = delete;

  // Every batch handed over and not taken back yet.
  bool all_handed_over() const { return handed_ - taken_ == batches_.size(); }
  bool none_handed_over() const { return handed_ == taken_; }
  // The batch to fill next, emptied.  requires !all_handed_over()
  RecordBatch& batch_to_fill();
  void hand_over();
  // Waits until the oldest batch handed over is converted, then gives it to
  // use(const RecordBatch&), after which it is free to be filled again.
  // requires !none_handed_over()
  template <class Use>
  void take_back(Use use) {
    assert(!none_handed_over());
    use(static_cast<const RecordBatch&>(converted_batch(taken_ % batches_.size())));
    ++taken_;
  }

 private:
  void convert_batches();
  RecordBatch& converted_batch(std::size_t slot);

  const float z0_;
  std::vector<std::unique_ptr<RecordBatch>> batches_;
  std::vector<std::uint8_t> converted_;  // per batch, under mutex_
  // Batches handed over (changed by the run under mutex_, which alone changes
  // it), taken back (the run's own), taken by a thread (under mutex_).
  std::uint64_t handed_ = 0, taken_ = 0, started_ = 0;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  unsigned idle_threads_ = 0;
  bool run_waiting_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kelvor
