#include "errors/float_env.h"

#if !defined(__x86_64__) && !defined(__aarch64__)
#include <cfenv>
#endif
#include <cstring>

namespace kelvor {

namespace float_env_detail {
ArithmeticKind g_kind = KELVOR_HAVE_X87 ? ArithmeticKind::kCoprocessor : ArithmeticKind::kSoftware;
}
using float_env_detail::g_kind;

std::optional<std::string> init_floating_point(const char* const* environment) {
  std::optional<std::string> message;
  g_kind = KELVOR_HAVE_X87 ? ArithmeticKind::kCoprocessor : ArithmeticKind::kSoftware;
  for (const char* const* e = environment; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "NO87=", 5) != 0) continue;
    g_kind = ArithmeticKind::kSoftware;
    const char* value = *e + 5;
    while (*value == ' ') ++value;
    if (*value != '\0') message = std::string(value);
    break;
  }
  reset_floating_point();
  return message;
}

// The flags cleared and rounding to nearest set directly in the control
// registers, which is all the program needs of <cfenv>: its functions live in
// the mathematics library, which the program then need not load.
void reset_floating_point() {
#if defined(__x86_64__)
  // SSE: the six exception flags (bits 0-5) and the rounding (bits 13-14)
  // cleared; the masks stay as they are.
  unsigned mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr &= ~0x603Fu;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#elif defined(__aarch64__)
  // The cumulative exception flags (FPSR bits 0-4 and 7) cleared, and the
  // rounding mode (FPCR bits 22-23) set to nearest.
  __builtin_aarch64_set_fpsr(__builtin_aarch64_get_fpsr() & ~0x9Fu);
  __builtin_aarch64_set_fpcr(__builtin_aarch64_get_fpcr() & ~(3u << 22));
#else
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
#endif
#if KELVOR_HAVE_X87
  // The coprocessor's exception flags cleared; all exceptions masked, 64-bit
  // precision, round to nearest.
  const unsigned short control = 0x037F;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control));
#endif
}

void set_arithmetic_kind(ArithmeticKind kind) { g_kind = kind; }

}  // namespace kelvor
