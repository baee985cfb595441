// An allocation-failure shim for LD_PRELOAD: it counts every allocation of
// the process (malloc, calloc, realloc, aligned_alloc, posix_memalign,
// memalign, valloc, pvalloc; operator new comes through malloc) and makes
// chosen ones fail.
//
//   KELVOR_FAIL_AT=n         the n-th allocation (from 1) fails ...
//   KELVOR_FAIL_MODE=once    ... and only that one, or
//   KELVOR_FAIL_MODE=from    ... and every allocation after it too (default).
//   KELVOR_ALLOC_COUNT=path  a file whose first 8 bytes hold the count, kept
//                            up to date in shared memory, so that it is there
//                            however the process ends.
//   KELVOR_FAIL_THREADS=n    from the n-th thread the process starts (from 1)
//                            on, pthread_create fails with EAGAIN.
//
// The environment is read once, at the first allocation.
#include <errno.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "preload_shim.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);
}

namespace {

using namespace kelvor::test::shim;

constinit Settings g_settings;
std::uint64_t g_fail_at = 0;  // 0: never
bool g_fail_once = false;
std::uint64_t g_fail_threads_at = 0;
std::atomic<std::uint64_t> g_local_count{0};
std::atomic<std::uint64_t>* g_count = &g_local_count;
std::atomic<std::uint64_t> g_threads{0};

void read_settings() {
  g_fail_at = number(env("KELVOR_FAIL_AT"));
  const char* mode = env("KELVOR_FAIL_MODE");
  g_fail_once = mode != nullptr && std::strcmp(mode, "once") == 0;
  g_fail_threads_at = number(env("KELVOR_FAIL_THREADS"));
  if (auto* count = count_in_file(env("KELVOR_ALLOC_COUNT"))) g_count = count;
}

// Counts one allocation; true when it is to fail.
bool fails() {
  g_settings.read_once(read_settings);
  const std::uint64_t n = g_count->fetch_add(1) + 1;
  if (g_fail_at == 0) return false;
  return g_fail_once ? n == g_fail_at : n >= g_fail_at;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (fails()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_valloc(size);
}

void* pvalloc(std::size_t size) {
  if (fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_pvalloc(size);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  static auto* const real =
      next_definition<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
          "pthread_create");
  g_settings.read_once(read_settings);
  const std::uint64_t n = g_threads.fetch_add(1) + 1;
  if (g_fail_threads_at != 0 && n >= g_fail_threads_at) return EAGAIN;
  return real(thread, attr, start, arg);
}

}  // extern "C"
