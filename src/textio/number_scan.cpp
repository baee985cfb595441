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

ScanResult scan_single(std::string_view text) {
#if KELVOR_HAVE_X87
  if (arithmetic_kind() == ArithmeticKind::kCoprocessor)
    return scan_single_with<X87Arithmetic>(text);
#endif
  return scan_single_with<SoftArithmetic>(text);
}

}  // namespace kelvor
