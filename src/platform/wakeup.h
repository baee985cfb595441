// How two threads that hand blocks over through a ring wake each other.
//
// Each thread moves its own end of the ring, without a lock.  A thread with
// nothing to do waits on a Wakeup until its condition holds; the other, after
// moving its end, wakes it when that condition may have come to hold.  The
// ends, and everything a condition reads, are sequentially consistent
// atomics: the waiting thread sets its flag and then tests the condition
// under the lock, the other moves its end and then tests the flag and wakes
// under the lock, so one of the two always sees the other and no wake-up is
// lost.  A Wakeup has one thread that waits on it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kelvor::platform {

class Wakeup {
 public:
  template <class Ready>
  void wait_until(Ready ready) {
    if (ready()) return;
    std::unique_lock lock(mutex_);
    waiting_ = true;
    condition_.wait(lock, ready);
    waiting_ = false;
  }

  // worth: whether the waiting thread's condition may hold now; asked only
  // while a thread waits.
  template <class Worth>
  void wake_if(Worth worth) {
    if (waiting_ && worth()) {
      std::lock_guard lock(mutex_);
      condition_.notify_one();
    }
  }
  void wake() {
    wake_if([] { return true; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  std::atomic<bool> waiting_{false};
};

// The same for a wait of the run's own thread, which a noted signal ends too:
// the signal is acted on there (check_pending_signal), so that a termination
// signal ends the process without waiting for the other thread, and a stop
// stops it.  Once the program ends by a signal, only the other thread ends the
// wait.  It waits in poll on an eventfd that the other thread writes, beside
// the signals' wake-up handle; a wake-up that came after its condition held
// ends the next wait early, which then tests its condition again.  The
// console's gathered bytes go out before it waits.  Throws std::system_error
// when no eventfd can be had.
class RunWakeup {
 public:
  RunWakeup();
  ~RunWakeup();
  RunWakeup(const RunWakeup&) = delete;
  RunWakeup& operator=(const RunWakeup&) = delete;

  template <class Ready>
  void wait_until(Ready ready) {
    if (ready()) return;
    waiting_ = true;
    while (!ready()) wait();
    waiting_ = false;
  }

  template <class Worth>
  void wake_if(Worth worth) {
    if (waiting_ && worth()) post();
  }
  void wake() {
    wake_if([] { return true; });
  }

 private:
  void wait();
  void post();

  int event_ = -1;
  std::atomic<bool> waiting_{false};
};

}  // namespace kelvor::platform
