#include "platform/wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/signals.h"
#include "platform/terminal.h"

namespace kelvor::platform {

RunWakeup::RunWakeup() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (event_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

RunWakeup::~RunWakeup() { close(event_); }

void RunWakeup::wait() {
  send_console_output();  // before any wait
  // The wake-up handle stays readable until the signal is acted on, which it
  // is not any more once the program ends by one.
  const int signals = ending_by_signal() ? -1 : signal_wakeup_handle();
  pollfd p[2] = {{event_, POLLIN, 0}, {signals, POLLIN, 0}};
  if (poll(p, 2, -1) < 0) {
    if (errno == EINTR) check_pending_signal();
    return;
  }
  if (p[0].revents & POLLIN) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = read(event_, &count, sizeof count);
  }
  if (p[1].revents & POLLIN) check_pending_signal();
}

void RunWakeup::post() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(event_, &one, sizeof one);
}

}  // namespace kelvor::platform
