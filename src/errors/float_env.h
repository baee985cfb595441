// The floating-point environment: the choice between the coprocessor and the
// software arithmetic, made once at start-up, and its reset after every
// run-time error.
#pragma once

#include <optional>
#include <string>

// Whether the machine has the x87 coprocessor, whose 80-bit `long double`
// is the coprocessor kind of the arithmetic.
#if defined(__x86_64__) || defined(__i386__)
#define KELVOR_HAVE_X87 1
#else
#define KELVOR_HAVE_X87 0
#endif

namespace kelvor {

enum class ArithmeticKind { kCoprocessor, kSoftware };

// Looks through the environment strings in their order for the first one that
// begins with "NO87=".  Such a string selects the software arithmetic; its
// value with leading blanks skipped, when not empty, is the message that
// start-up writes to standard output (followed by CR LF).  Without it the
// coprocessor is used where the machine has one.
std::optional<std::string> init_floating_point(const char* const* environment);

// Clears the exception flags and puts the rounding and precision back.
void reset_floating_point();

namespace float_env_detail {
extern ArithmeticKind g_kind;
}
// Asked once per record and per field: kept inline.
inline ArithmeticKind arithmetic_kind() { return float_env_detail::g_kind; }
void set_arithmetic_kind(ArithmeticKind kind);  // for tests

}  // namespace kelvor
