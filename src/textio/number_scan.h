// Text-to-number conversion: the leading number of a numeric field's text as a
// single.
//
// Accepted syntax, after blanks, tabs and line feeds at the start:
//   decimal  [+|-] digits with at most one "." [E|D [+|-] digits] [suffix]
//            Blanks, tabs, line feeds and carriage returns inside it are
//            ignored ("4<TAB>5" is 45).
//   radix    &H hex-digits | &O octal-digits | & octal-digits, each with an
//            optional sign after the prefix; nothing is ignored inside it.
//            Without a "&" suffix a value below 65536 is a signed 16-bit
//            integer (&HFFFF is -1); a digit that would carry out of 32 bits
//            ends the number, without an error.
//   suffix   ! # % & @, tested against the number (% and & want an integer of
//            16 or 32 bits, @ a number with at most 4 decimals in 64 bits).
// Only the first 255 characters from the start of the number are looked at.
// A text that does not begin with a number is 0, and whatever follows the
// number is left alone; neither is an error.  Blanks after the number are
// not part of it; without a number, the end is where it would have begun.
//
// A decimal value is built from its first 19 significant digits (the rest
// truncated) with rounded products by powers of ten in the extended format,
// then rounded to a double and from there to the single.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kelvor {

struct ScanResult {
  float value;
  std::size_t end;  // index in the text just after the number (and its type suffix)
};

// Converts the leading number of a field text; raises error 6 (kOverflow) or 13 (kTypeMismatch)
// through raise_error.  Uses the arithmetic kind chosen at start-up (arithmetic_kind() in
// errors/float_env.h).
ScanResult scan_single(std::string_view text);

// The values of field texts that are all short plain numbers, 1 to 8 bytes of [+|-]digits[.digits]
// and nothing else (with a digit), just as scan_single gives them; false when one of them is not,
// and each text goes to scan_single (values[] then holds nothing of use).  Never raises.  All of
// them are scanned in one piece, so that the work of each overlaps that of the others.
// requires values has room for texts.size() singles
// requires each text lies in an input channel's buffer, or has as many readable bytes after it
//          (kTextReadSlack in textio/channels.h)
bool scan_short_plain(std::span<const std::string_view> texts, float* values);

// The same with an explicit kind, for tests: Arith is X87Arithmetic or SoftArithmetic.  Defined in
// textio/number_scan_impl.h.
template <class Arith>
ScanResult scan_single_with(std::string_view text);

}  // namespace kelvor
