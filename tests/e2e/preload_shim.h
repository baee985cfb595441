// What the shims that the tests preload into kelvor and gamtool share: their
// settings read once, at the first call of the process, whichever thread
// makes it, straight from environ (getenv may not be safe that early, and
// nothing here allocates); a count kept in a file's first 8 bytes, in memory
// the file shares, so that it is there however the process ends; and the
// system's own definition of a function the shim stands in for.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

extern char** environ;

namespace kelvor::test::shim {

// The value of the environment variable, or nullptr.
inline const char* env(const char* name) {
  const std::size_t n = std::strlen(name);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return *e + n + 1;
  }
  return nullptr;
}

// The digits at the start of the text as a number; 0 for none or nullptr.
inline std::uint64_t number(const char* text) {
  std::uint64_t n = 0;
  for (; text != nullptr && *text >= '0' && *text <= '9'; ++text)
    n = n * 10 + static_cast<std::uint64_t>(*text - '0');
  return n;
}

// Settings read at the first call: the thread that comes first reads them,
// the others wait until it has.
class Settings {
 public:
  template <class Read>
  void read_once(Read read) {
    if (state_.load(std::memory_order_acquire) == kReady) return;
    int expected = kUnread;
    if (!state_.compare_exchange_strong(expected, kReading)) {
      while (state_.load() != kReady) {
      }
      return;
    }
    read();
    state_.store(kReady);
  }

 private:
  static constexpr int kUnread = 0, kReading = 1, kReady = 2;
  std::atomic<int> state_{kUnread};
};

// A count of 0 in the first 8 bytes of the file at the path, made or
// truncated to them; nullptr where there is no path or it cannot be made.
inline std::atomic<std::uint64_t>* count_in_file(const char* path) {
  if (path == nullptr) return nullptr;
  std::atomic<std::uint64_t>* count = nullptr;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 && ftruncate(fd, sizeof(std::uint64_t)) == 0) {
    void* p = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) count = new (p) std::atomic<std::uint64_t>(0);
  }
  if (fd >= 0) close(fd);
  return count;
}

// The definition of the function that the shim's own hides: the next one in
// the order the process looks them up.
template <class Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace kelvor::test::shim
