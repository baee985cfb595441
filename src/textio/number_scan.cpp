#include "textio/number_scan.h"

#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "errors/float_env.h"
#include "textio/number_scan_impl.h"

namespace kelvor {

#if KELVOR_HAVE_X87
template ScanResult scan_single_with<X87Arithmetic>(std::string_view text);
#endif
template ScanResult scan_single_with<SoftArithmetic>(std::string_view text);

bool scan_short_plain(std::span<const std::string_view> texts, float* values) {
  // Every text is scanned, without a test between them; three, the fields of a record, unrolled
  // and in line, with no call for each.
  const auto scan = [&](std::size_t k) __attribute__((always_inline)) {
    ScanResult result{};
    const unsigned taken = scan_detail::scan_short<true>(texts[k], result) ? 1 : 0;
    values[k] = result.value;
    return taken;
  };
  if (texts.size() == 3) return (scan(0) & scan(1) & scan(2)) != 0;
  unsigned all = 1;
  for (std::size_t k = 0; k < texts.size(); ++k) all &= scan(k);
  return all != 0;
}

// The short plain path is the same in both kinds, so it comes before the choice.
ScanResult scan_single(std::string_view text) {
  ScanResult result;
  if (scan_detail::scan_short(text, result)) return result;
#if KELVOR_HAVE_X87
  if (arithmetic_kind() == ArithmeticKind::kCoprocessor)
    return scan_detail::scan_beyond_short<X87Arithmetic>(text);
#endif
  return scan_detail::scan_beyond_short<SoftArithmetic>(text);
}

}  // namespace kelvor
