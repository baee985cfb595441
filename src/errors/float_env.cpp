#include "errors/float_env.h"

#include <cfenv>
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

void reset_floating_point() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
#if KELVOR_HAVE_X87
  // All exceptions masked, 64-bit precision, round to nearest.
  const unsigned short control = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

void set_arithmetic_kind(ArithmeticKind kind) { g_kind = kind; }

}  // namespace kelvor
