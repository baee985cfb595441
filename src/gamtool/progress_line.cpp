/*
 * Reports a run's progress from a thread that polls the counter step() raises, so workers never
 * wait on output; the destructor stops it by flag, notification and join.
 */
#include "gamtool/progress_line.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>

namespace gamtool {

ProgressLine::ProgressLine(std::size_t total, const char* what, bool shown)
    : total_(total), what_(what) {
  if (!shown) return;
  try {
    thread_ = std::thread([this] { draw(); });
  } catch (const std::system_error&) {
    // No thread for it: the run goes on without its progress.
  } catch (const std::bad_alloc&) {
    // Nor memory for one.
  }
}

ProgressLine::~ProgressLine() {
  if (!thread_.joinable()) return;
  {
    // Without the lock, the flag could change between draw()'s check and its sleep, losing the
    // notification and delaying the end by up to 100 ms.
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ended_.notify_one();
  thread_.join();
}

void ProgressLine::draw() {
  using namespace std::chrono;
  const auto start = steady_clock::now();
  bool drawn = false;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ended_.wait_for(lock, milliseconds(100), [this] { return ending_; })) {
    if (steady_clock::now() - start < milliseconds(500)) continue;
    std::fprintf(stderr, "\rgamtool: %zu of %zu %s", done_.load(std::memory_order_relaxed), total_,
                 what_);
    drawn = true;
  }
  // Nothing drawn means nothing to erase, so a short run sends no escape sequence.
  if (drawn) std::fputs("\r\033[K", stderr);
}

}  // namespace gamtool
