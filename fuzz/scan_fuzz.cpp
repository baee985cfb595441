// Number scanning over any text: a single or error 6 or 13, the same bits and
// the same end from both arithmetic kinds, and nothing looked at beyond the
// 255-character window.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "arith/soft_arithmetic.h"
#include "arith/x87_arithmetic.h"
#include "errors/run_error.h"
#include "fuzz_check.h"
// Only the declaration: the conversions are those that the core instantiates (and that are
// instrumented for the fuzzer there), not copies made here.
#include "textio/number_scan.h"

namespace {

constexpr std::size_t kWindow = 255;

using kelvor::fuzz::escaped;
using kelvor::fuzz::fail;

struct Outcome {
  int error = 0;  // 0 when a value was given
  std::uint32_t bits = 0;
  std::size_t end = 0;
  bool operator==(const Outcome&) const = default;
};

template <class Arith>
Outcome scan(std::string_view text) {
  try {
    const kelvor::ScanResult r = kelvor::scan_single_with<Arith>(text);
    return {0, std::bit_cast<std::uint32_t>(r.value), r.end};
  } catch (const kelvor::FatalError& e) {
    return {e.number, 0, 0};
  }
}

void report(const char* what, std::string_view text, const Outcome& a, const Outcome& b) {
  fail("%s for \"%s\": error %d bits %08X end %zu against error %d bits %08X end %zu", what,
       escaped(text).c_str(), a.error, a.bits, a.end, b.error, b.bits, b.end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome soft = scan<kelvor::SoftArithmetic>(text);
#if KELVOR_HAVE_X87
  const Outcome x87 = scan<kelvor::X87Arithmetic>(text);
  if (!(x87 == soft)) report("the kinds differ", text, x87, soft);
#endif

  if (soft.error != 0 && soft.error != kelvor::kOverflow && soft.error != kelvor::kTypeMismatch) {
    fail("error %d for \"%s\"", soft.error, escaped(text).c_str());
  }
  std::size_t begin = 0;
  while (begin < size && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\n'))
    ++begin;
  const std::size_t window_end = begin + kWindow;
  if (soft.error == 0 && (soft.end > size || soft.end > window_end)) {
    fail("end %zu outside the window of \"%s\"", soft.end, escaped(text).c_str());
  }
  // A character beyond the window changes nothing.
  if (size > window_end) {
    const Outcome cut = scan<kelvor::SoftArithmetic>(text.substr(0, window_end));
    if (!(cut == soft)) report("the bytes beyond the window count", text, soft, cut);
  }
  return 0;
}
