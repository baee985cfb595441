// The progress line of a long run, on standard error when it is a terminal:
// "gamtool: 3 of 40 tables", shown from half a second on, redrawn ten times a
// second by a thread of its own and wiped at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace gamtool {

class ProgressLine {
 public:
  // Shows nothing unless shown (standard error is a terminal), nor when the
  // system gives no thread for it.  what names the items ("tables").
  ProgressLine(std::size_t total, const char* what, bool shown);
  ~ProgressLine();  // wipes the line and ends its thread
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One more item done; for any thread.
  void step() { done_.fetch_add(1, std::memory_order_relaxed); }

 private:
  void draw();

  const std::size_t total_;
  const char* const what_;
  std::atomic<std::size_t> done_{0};
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace gamtool
