// The shortest decimal text of a single that reads back to the very same
// single, both with a correctly rounding reader (strtof, Touchstone readers)
// and with kelvor's own conversion of a field.
#pragma once

#include <string>

namespace gamtool {

// requires value is finite.  A zero of either sign is "0".
std::string shortest_single_text(float value);

}  // namespace gamtool
