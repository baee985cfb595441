// Linked into kelvor in the fuzzing build only.  The compiler's edge counters
// of the whole program are written at exit to the file that
// KELVOR_FUZZ_COVERAGE names, so that the whole-run harness, which runs kelvor
// as a child process, can hand the child's coverage to libFuzzer.  Without the
// variable nothing happens.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::uint8_t* g_begin = nullptr;
std::uint8_t* g_end = nullptr;

void export_counters() {
  const char* file = std::getenv("KELVOR_FUZZ_COVERAGE");
  if (file == nullptr || g_begin == nullptr) return;
  const int fd = open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const std::size_t size = static_cast<std::size_t>(g_end - g_begin);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, g_begin + done, size - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace

// Called by every instrumented module at start-up with the bounds of the
// program's counter section (the same bounds each time in one executable).
extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end) {
  if (g_begin != nullptr || begin == end) return;
  g_begin = begin;
  g_end = end;
  std::atexit(export_counters);
}
