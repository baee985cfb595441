// Every number that the plain path converts with one double division or product, against the
// products by powers of ten that the general reading makes, in both arithmetic kinds, spread over
// the sweep's threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "arith/arithmetic_kinds.h"
#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "every_piece.h"
#include "textio/number_scan_impl.h"

namespace kelvor {
namespace {

using scan_detail::kDirectFractionDigits;
using scan_detail::kDirectIntegerBound;
using scan_detail::kPowersOfTen;
using scan_detail::kSignificandDigits;

template <class Arith>
class DirectDivisionExhaustive : public ::testing::Test {};

using Kinds = test::ArithmeticKinds;
using KindName = test::ArithmeticKindName;
TYPED_TEST_SUITE(DirectDivisionExhaustive, Kinds, KindName);

// The digits N with f of them after the point, as the general reading builds them: N padded to 19
// digits and scaled by 10^(-f - padding), then rounded to double and to single.  Their doubles
// differ now and then from the quotient's (from 5 digits after the point on), their singles must
// not.  Negative numbers round alike.
TYPED_TEST(DirectDivisionExhaustive, EveryIntegerAndPointPlaceGivesTheSingleOfTheProducts) {
  using Arith = TypeParam;
  // One piece of work is one place of the point and a hundredth of the integers.
  constexpr std::uint64_t kSlice = kDirectIntegerBound / 100;
  constexpr std::uint64_t kPieces = (kDirectFractionDigits + 1) * 100;
  std::atomic<std::uint64_t> failures{0};
  std::mutex report_mutex;
  std::vector<std::string> reports;

  const auto work = [&](std::uint64_t piece) {
    const int fraction = static_cast<int>(piece / 100);
    const std::uint64_t first = std::max<std::uint64_t>(1, piece % 100 * kSlice);
    const std::uint64_t last = piece % 100 * kSlice + kSlice;
    int digits = 1;
    while (digits < kSignificandDigits && kPowersOfTen[static_cast<std::size_t>(digits)] <= first)
      ++digits;
    std::uint64_t piece_failures = 0;
    for (std::uint64_t n = first; n < last; ++n) {
      if (n == kPowersOfTen[static_cast<std::size_t>(digits)]) ++digits;
      const int padding = kSignificandDigits - digits;
      const auto x = scan_detail::scale_by_power_of_ten<Arith, false>(
          n * kPowersOfTen[static_cast<std::size_t>(padding)], -fraction - padding);
      const float products = scan_detail::finish_decimal<Arith>(x, false);
      const float division = static_cast<float>(scan_detail::direct_quotient(n, fraction));
      const float product = static_cast<float>(scan_detail::direct_product(n, fraction));
      if (std::bit_cast<std::uint32_t>(products) != std::bit_cast<std::uint32_t>(division) ||
          std::bit_cast<std::uint32_t>(products) != std::bit_cast<std::uint32_t>(product)) {
        if (++piece_failures <= 3) {
          char buf[160];
          std::snprintf(
              buf, sizeof buf,
              "N %llu, %d after the point: products 0x%08X, division 0x%08X, "
              "product 0x%08X",
              static_cast<unsigned long long>(n), fraction, std::bit_cast<std::uint32_t>(products),
              std::bit_cast<std::uint32_t>(division), std::bit_cast<std::uint32_t>(product));
          const std::lock_guard lock(report_mutex);
          reports.emplace_back(buf);
        }
      }
    }
    failures += piece_failures;
  };
  test::on_every_piece(kPieces, work);
  for (const std::string& r : reports) ADD_FAILURE() << r;
  EXPECT_EQ(failures.load(), 0u);
}

}  // namespace
}  // namespace kelvor
