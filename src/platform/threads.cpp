#include "platform/threads.h"

#include <pthread.h>

#include <csignal>

#include "platform/signals.h"

namespace kelvor::platform {

std::thread start_helper_thread(std::function<void()> body) {
  // A new thread starts with its creator's mask: blocked while it is made.
  struct Blocked {
    sigset_t saved;
    Blocked() {
      sigset_t all;
      sigfillset(&all);
      for (int s : kFaultSignals) sigdelset(&all, s);
      pthread_sigmask(SIG_BLOCK, &all, &saved);
    }
    ~Blocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  } blocked;
  return std::thread(std::move(body));
}

}  // namespace kelvor::platform
