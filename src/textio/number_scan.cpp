#include "textio/number_scan.h"

#include "errors/float_env.h"
#include "errors/x87_arithmetic.h"
#if __has_include("errors/soft_arithmetic.h")
#include "errors/soft_arithmetic.h"
#endif
#include "textio/number_scan_impl.h"

namespace kelvor {

#if KELVOR_HAVE_X87
template ScanResult scan_single_with<X87Arithmetic>(std::string_view text);
#endif
#if __has_include("errors/soft_arithmetic.h")
template ScanResult scan_single_with<SoftArithmetic>(std::string_view text);
#endif

ScanResult scan_single(std::string_view text) {
#if KELVOR_HAVE_X87
  if (arithmetic_kind() == ArithmeticKind::kCoprocessor) return scan_single_with<X87Arithmetic>(text);
#endif
#if __has_include("errors/soft_arithmetic.h")
  return scan_single_with<SoftArithmetic>(text);
#elif KELVOR_HAVE_X87
  // Without the software kind the coprocessor stands in for it; both give the same bits.
  return scan_single_with<X87Arithmetic>(text);
#else
#error "number scanning needs an arithmetic kind"
#endif
}

}  // namespace kelvor
