// The yardstick of the end-to-end table: the fastest straightforward converter of a .GAM file, with
// none of kelvor's exactness rules.  One read of the whole file, std::from_chars to float, float
// arithmetic, std::to_chars (shortest text), one write.  Its numbers are close to kelvor's, not the
// same.
//
//   kelvor_baseline IN OUT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kHeading[] = "\"Freq MHz\",\"R ohms\",\"X ohms\"\r\n\r\n";
constexpr float kDegreeFactor = 0.0174533f;
// Every field takes at least one byte of the input, so a record at least three; its line is at most
// three texts of 15 bytes, two commas and a line end.
constexpr std::size_t kLineBound = 3 * 15 + 4;
constexpr std::size_t kShortestRecord = 3;

bool is_separator(char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

int fail(const char* what) {
  std::perror(what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || fstat(in, &st) != 0) return fail(argv[1]);
  const auto size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<char[]> text(new char[size + 1]);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = read(in, text.get() + done, size - done);
    if (n <= 0) return fail(argv[1]);
    done += static_cast<std::size_t>(n);
  }
  close(in);

  // Pages of the output that are never written are never touched, so the bound costs no memory.
  const std::size_t bound = sizeof kHeading + (size / kShortestRecord + 1) * kLineBound;
  std::unique_ptr<char[]> out(new char[bound]);
  char* o = out.get();
  std::memcpy(o, kHeading, sizeof kHeading - 1);
  o += sizeof kHeading - 1;

  const char* p = text.get();
  const char* const end = p + size;
  auto next = [&](float& value) {
    while (p < end && is_separator(*p)) ++p;
    if (p == end) return false;
    const auto r = std::from_chars(p, end, value);
    if (r.ec != std::errc()) value = 0;
    p = r.ptr == p ? p + 1 : r.ptr;
    return true;
  };
  float z0 = 0, f = 0, m = 0, a = 0;
  next(z0);
  while (next(f) && next(m) && next(a)) {
    const float radians = a * kDegreeFactor;
    const float gr = std::cos(radians) * m;
    const float gi = std::sin(radians) * m;
    const float nr = (gr + 1) * z0, ni = z0 * gi;
    const float dr = 1 - gr, di = -gi;
    const float d = dr * dr + di * di;
    const float r = (nr * dr + ni * di) / d;
    const float x = (ni * dr - nr * di) / d;
    o = std::to_chars(o, o + 15, f).ptr;
    *o++ = ',';
    o = std::to_chars(o, o + 15, r).ptr;
    *o++ = ',';
    o = std::to_chars(o, o + 15, x).ptr;
    *o++ = '\r';
    *o++ = '\n';
  }

  const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(argv[2]);
  const std::size_t length = static_cast<std::size_t>(o - out.get());
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = write(fd, out.get() + done, length - done);
    if (n <= 0) return fail(argv[2]);
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 ? 0 : fail(argv[2]);
}
