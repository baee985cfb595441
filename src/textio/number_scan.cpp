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

bool scan_short_plain(std::string_view text, float& value) {
  ScanResult result;
  if (!scan_detail::scan_short(text, result)) return false;
  value = result.value;
  return true;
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
