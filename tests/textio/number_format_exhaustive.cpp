// Every finite single of both signs against the exact model, spread over all hardware threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "every_piece.h"
#include "textio/decimal_reference.h"
#include "textio/number_format.h"
#include "textio/record_syntax.h"

namespace kelvor {
namespace {

// Workers share only the atomic counters and the report list under its mutex. Mismatches are
// gathered there and become test failures after the sweep has returned, on the thread that runs
// the test.
TEST(FormatSingleExhaustive, EveryFiniteSingleMatchesTheExactModel) {
  const reference::DecimalReference model;
  // One piece of work is one sign and one biased exponent below 255 (infinity, NaN): 2^23 values.
  constexpr std::uint32_t kPieces = 2 * 255;
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> failures{0};
  std::mutex report_mutex;
  std::vector<std::string> reports;

  const auto work = [&](std::uint64_t piece) {
    // The quotient by 255 is the sign and the remainder the biased exponent, so exponent 255 never
    // comes up. Piece 382 gives sign 1 and exponent 127, hence 0xBF800000, the pattern of -1.0.
    const auto first = static_cast<std::uint32_t>((piece / 255) << 31 | (piece % 255) << 23);
    std::uint64_t piece_failures = 0;
    for (std::uint32_t fraction = 0; fraction < (1u << 23); ++fraction) {
      const float value = std::bit_cast<float>(first | fraction);
      const NumberText text = format_single(value);
      const std::string exact = model.text(value);
      if (text.view() != exact) {
        // Every mismatch is counted but only the first three of a piece are kept, so a broken
        // formatter yields at most 3 * 510 messages.
        if (++piece_failures <= 3) {
          char line[96];
          std::snprintf(line, sizeof line, "0x%08x: got \"%.*s\", exact \"%s\"", first | fraction,
                        static_cast<int>(text.size), text.bytes, exact.c_str());
          const std::lock_guard<std::mutex> lock(report_mutex);
          reports.emplace_back(line);
        }
      }
    }
    // Added once per piece, so the inner loop does not contend for the shared counters.
    checked += 1u << 23;
    failures += piece_failures;
  };

  const auto start = std::chrono::steady_clock::now();
  const unsigned threads = test::on_every_piece(kPieces, work);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::printf("%llu values on %u threads in %.1f s\n",
              static_cast<unsigned long long>(checked.load()), threads, elapsed.count());
  // Guards against a sweep that passes because pieces were left out: 510 * 2^23 is 4278190080
  // values.
  EXPECT_EQ(checked.load(), std::uint64_t{kPieces} << 23);
  EXPECT_EQ(failures.load(), 0u);
  for (const std::string& report : reports) ADD_FAILURE() << report;
}

// The text of a record field, for every bit pattern: the number text without its sign blank, as
// a field on its own and first and last in a table line.
TEST(FormatSingleExhaustive, EveryFieldTextIsTheNumberTextWithoutItsBlank) {
  constexpr std::uint32_t kPieces = 512;  // 2^23 patterns each
  std::atomic<std::uint64_t> failures{0};
  std::mutex report_mutex;
  std::vector<std::string> reports;
  const auto work = [&](std::uint64_t piece) {
    std::uint64_t piece_failures = 0;
    for (std::uint32_t low = 0; low < (1u << 23); ++low) {
      // The piece supplies the sign and all eight exponent bits, so unlike the sweep above this
      // one includes infinities and NaNs (pieces 255 and 511).
      const std::uint32_t bits = static_cast<std::uint32_t>(piece << 23) | low;
      const float value = std::bit_cast<float>(bits);
      char field[kNumberFieldBytes];
      const std::size_t size = put_number_field(value, field);
      const NumberText text = format_single(value);
      std::string_view want = text.view();
      if (want[0] == ' ') want.remove_prefix(1);
      char line[kNumberLineBytes];
      const std::size_t line_size = number_record_line(value, 0.5f, value, line);
      const std::string_view got(line, line_size);
      // The 6 bytes beyond the two copies are ",.5," and the line end: a field "1" gives "1,.5,1"
      // plus CR LF, 8 bytes. The size must be tested first, since substr throws when its start
      // lies past the end of a shorter line.
      const bool line_right = line_size == 2 * want.size() + 6 && got.starts_with(want) &&
                              got.substr(want.size(), 4) == ",.5," &&
                              got.substr(want.size() + 4, want.size()) == want &&
                              got.ends_with("\r\n");
      // A field over 13 bytes fails even if its text agrees, and the report then prints only its
      // first 13.
      if (size > 13 || std::string_view(field, size) != want || !line_right) {
        if (++piece_failures <= 3) {
          char report[160];
          std::snprintf(report, sizeof report,
                        "0x%08x: field \"%.*s\", line \"%.*s\", number text \"%.*s\"", bits,
                        static_cast<int>(std::min<std::size_t>(size, 13)), field,
                        static_cast<int>(line_size), line, static_cast<int>(text.size), text.bytes);
          const std::lock_guard<std::mutex> lock(report_mutex);
          reports.emplace_back(report);
        }
      }
    }
    failures += piece_failures;
  };
  test::on_every_piece(kPieces, work);
  EXPECT_EQ(failures.load(), 0u);
  for (const std::string& report : reports) ADD_FAILURE() << report;
}

}  // namespace
}  // namespace kelvor
