// The benchmark input: a reference impedance of 50 on the first line, then N records "f, m, a" with
// CR LF line ends, as a network analyser's export would give them.  Every value has 2 to 6
// significant digits: frequencies of 1 to 4 digits before the point, magnitudes 0.1 to 0.999999
// (never 1, so no record divides zero by zero), angles of either sign below 180 degrees.  One fixed
// seed: the same bytes on every machine, and a shorter input is the start of a longer one.
//
//   kelvor_gen_input N FILE
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi; the bias of the modulo is of no matter here.
  std::uint64_t between(std::uint64_t lo, std::uint64_t hi) { return lo + next() % (hi - lo + 1); }
};

constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// The integer `digits` with a point put in before its last `places` digits ("0.0ddd" when it has no
// more).
void put_decimal(std::string& out, std::uint64_t digits, int places) {
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, digits).ptr;
  const int length = static_cast<int>(end - text);
  if (places == 0) {
    out.append(text, end);
    return;
  }
  if (length <= places) {
    out += '0';
    out += '.';
    out.append(static_cast<std::size_t>(places - length), '0');
    out.append(text, end);
    return;
  }
  out.append(text, text + (length - places));
  out += '.';
  out.append(text + (length - places), end);
}

void put_frequency(std::string& out, Random& random) {
  const int significant = static_cast<int>(random.between(2, 6));
  const int whole = static_cast<int>(random.between(1, significant < 4 ? significant : 4));
  put_decimal(out, random.between(kPowers[significant - 1], kPowers[significant] - 1),
              significant - whole);
}

void put_magnitude(std::string& out, Random& random) {
  const int significant = static_cast<int>(random.between(2, 6));
  put_decimal(out, random.between(kPowers[significant - 1], kPowers[significant] - 1), significant);
}

void put_angle(std::string& out, Random& random) {
  if (random.next() & 1) out += '-';
  const int whole = static_cast<int>(random.between(1, 3));
  const int significant = static_cast<int>(random.between(whole < 2 ? 2 : whole, 6));
  const int places = significant - whole;
  const std::uint64_t integer = whole == 1   ? random.between(1, 9)
                                : whole == 2 ? random.between(10, 99)
                                             : random.between(100, 179);
  put_decimal(out, integer * kPowers[places] + random.between(0, kPowers[places] - 1), places);
}

bool write_all(const std::string& bytes, std::FILE* file) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

int fail(const char* name) {
  std::perror(name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RECORDS FILE\n", argv[0]);
    return 2;
  }
  const std::uint64_t records = std::strtoull(argv[1], nullptr, 10);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) return fail(argv[2]);
  Random random{0x6B656C766F72u};
  std::string chunk = "50\r\n";
  for (std::uint64_t i = 0; i < records; ++i) {
    put_frequency(chunk, random);
    chunk += ", ";
    put_magnitude(chunk, random);
    chunk += ", ";
    put_angle(chunk, random);
    chunk += "\r\n";
    if (chunk.size() >= (1u << 20)) {
      if (!write_all(chunk, file)) return fail(argv[2]);
      chunk.clear();
    }
  }
  if (!write_all(chunk, file) || std::fclose(file) != 0) return fail(argv[2]);
  return 0;
}
