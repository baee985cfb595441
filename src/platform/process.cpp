/*
 * Answers questions about the running process and ends it, sending gathered console output first.
 */
#include "platform/process.h"

#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/terminal.h"

extern char** environ;

namespace kelvor::platform {

const char* const* environment() { return environ; }

unsigned usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  // The affinity call fails where the kernel's mask outgrows cpu_set_t; this count may be 0 when
  // unknown.
  const unsigned machine = std::thread::hardware_concurrency();
  return machine == 0 ? 1 : machine;
}

void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }

void exit_process(int code) {
  // std::exit would not flush these gathered bytes.
  send_console_output();
  // Keeps the low byte: 256 becomes 0, -1 becomes 255.
  std::exit(code & 0xFF);
}

}  // namespace kelvor::platform
