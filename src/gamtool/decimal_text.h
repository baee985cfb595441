// Decimal number texts as Touchstone files hold them: their syntax, and the
// same number moved by a power of ten exactly, on the text itself.
#pragma once

#include <string>
#include <string_view>

namespace gamtool {

// Whether the text is a decimal number: an optional sign, digits with an
// optional point (at least one digit), an optional exponent "e" or "E" with
// an optional sign and digits.  No blanks, no hexadecimal, no inf or nan.
bool is_decimal_number(std::string_view text);

// The number times 10^places, exactly, as the shorter of its plain and its
// scientific text ("0.0142", "1.5e+16"; the plain one where both are as
// long); "0" for a zero of either sign.  A reader that rounds correctly
// gives the very same double or single for it as for the exact product.
// requires is_decimal_number(text)
std::string decimal_shifted(std::string_view text, int places);

}  // namespace gamtool
