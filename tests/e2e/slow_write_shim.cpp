// A slow disk for LD_PRELOAD: every write to a regular file other than the
// three standard handles (the table, in kelvor) takes a while before it is
// made, as on a slow or remote file system, and a signal does not cut the
// wait short, as it does not cut short a write to a disk.
//
//   KELVOR_SLOW_WRITE_MS=n    each such write first waits n milliseconds
//   KELVOR_WRITE_COUNT=path   a file whose first 8 bytes count the writes
//                             begun, kept up to date in shared memory, so that
//                             it is there however the process ends
//
// The environment is read once, at the first write.
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "preload_shim.h"

namespace {

using namespace kelvor::test::shim;

constinit Settings g_settings;
long g_delay_ms = 0;
std::atomic<std::uint64_t> g_local_count{0};
std::atomic<std::uint64_t>* g_count = &g_local_count;

void read_settings() {
  g_delay_ms = static_cast<long>(number(env("KELVOR_SLOW_WRITE_MS")));
  if (auto* count = count_in_file(env("KELVOR_WRITE_COUNT"))) g_count = count;
}

bool slowed(int fd) {
  if (fd <= 2) return false;
  struct stat st;
  const int saved = errno;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  errno = saved;
  return regular;
}

// The whole delay, whatever signals come meanwhile.
void wait_ms(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  const int saved = errno;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static auto* const real = next_definition<ssize_t(int, const void*, size_t)>("write");
  g_settings.read_once(read_settings);
  if (slowed(fd)) {
    g_count->fetch_add(1);
    wait_ms(g_delay_ms);
  }
  return real(fd, bytes, size);
}
