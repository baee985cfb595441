// Every single the computation takes (|angle| < 2^31), of both signs, spread
// over the sweep's threads: the fast method gives what the exact one does,
// the near one comes within its error of them, and both are within one ulp
// of the system's mathematics library (which is one ulp off the nearest
// double now and then: the count is printed).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "arith/double_bits.h"
#include "arith/sine_cosine.h"
#include "every_piece.h"

namespace kelvor {
namespace {

using test::bits;
using test::within_one_ulp;
using test::within_relative;

TEST(SineCosineExhaustive, EverySingleBelow2To31) {
  // One piece of work is 2^20 consecutive patterns of one sign.
  constexpr std::uint32_t kLast = 0x4EFFFFFF;
  constexpr std::uint32_t kPieces = 2 * ((kLast >> 20) + 1);
  std::atomic<std::uint64_t> failures{0}, library_differs{0};
  std::mutex report_mutex;
  std::vector<std::string> reports;
  const auto work = [&](std::uint64_t piece) {
    const auto sign = static_cast<std::uint32_t>((piece & 1) << 31);
    const auto first = static_cast<std::uint32_t>((piece >> 1) << 20);
    for (std::uint32_t b = first; b <= std::min(kLast, first + (1u << 20) - 1); ++b) {
      const float x = std::bit_cast<float>(sign | b);
      const SineCosine sc = sine_cosine(x), exact = sine_cosine_exact(x);
      const double sine = std::sin(static_cast<double>(x));
      const double cosine = std::cos(static_cast<double>(x));
      if (bits(sc.sine) != bits(sine) || bits(sc.cosine) != bits(cosine)) ++library_differs;
      const SineCosine near = sine_cosine_near(x);
      if (bits(sc.sine) != bits(exact.sine) || bits(sc.cosine) != bits(exact.cosine) ||
          !within_one_ulp(sc.sine, sine) || !within_one_ulp(sc.cosine, cosine) ||
          !within_relative(near.sine, exact.sine, kNearSineCosineError) ||
          !within_relative(near.cosine, exact.cosine, kNearSineCosineError)) {
        if (++failures <= 20) {
          char line[200];
          std::snprintf(line, sizeof line,
                        "0x%08x: sine %a (exact %a, library %a, near %a), cosine %a (exact %a, "
                        "library %a, near %a)",
                        sign | b, sc.sine, exact.sine, sine, near.sine, sc.cosine, exact.cosine,
                        cosine, near.cosine);
          const std::lock_guard<std::mutex> lock(report_mutex);
          reports.emplace_back(line);
        }
      }
    }
  };
  test::on_every_piece(kPieces, work);
  for (const std::string& r : reports) ADD_FAILURE() << r;
  std::printf("angles where the library is one ulp off: %llu\n",
              static_cast<unsigned long long>(library_differs.load()));
  EXPECT_EQ(failures.load(), 0u);
}

}  // namespace
}  // namespace kelvor
