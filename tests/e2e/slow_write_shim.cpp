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
// The environment is read once, at the first write, straight from environ.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

extern char** environ;

namespace {

std::atomic<int> g_state{0};  // 0 not read, 1 reading, 2 ready
long g_delay_ms = 0;
std::atomic<std::uint64_t> g_local_count{0};
std::atomic<std::uint64_t>* g_count = &g_local_count;

const char* env(const char* name) {
  const std::size_t n = std::strlen(name);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  }
  return nullptr;
}

void read_settings() {
  int expected = 0;
  if (!g_state.compare_exchange_strong(expected, 1)) {
    while (g_state.load() != 2) {
    }
    return;
  }
  for (const char* t = env("KELVOR_SLOW_WRITE_MS"); t != nullptr && *t >= '0' && *t <= '9'; ++t)
    g_delay_ms = g_delay_ms * 10 + (*t - '0');
  if (const char* path = env("KELVOR_WRITE_COUNT")) {
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ftruncate(fd, sizeof(std::uint64_t)) == 0) {
      void* p = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) g_count = new (p) std::atomic<std::uint64_t>(0);
    }
    if (fd >= 0) close(fd);
  }
  g_state.store(2);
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
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (g_state.load(std::memory_order_acquire) != 2) read_settings();
  if (slowed(fd)) {
    g_count->fetch_add(1);
    wait_ms(g_delay_ms);
  }
  return real(fd, bytes, size);
}
