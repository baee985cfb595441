// The compact text of a single: at most 7 significant digits, rounded half up
// on the 8th significant digit of the exact decimal value, trailing zeros
// removed, no zero before the decimal point and no point after a whole number.
//
// The fixed form is used when the number needs no more than 7 digits before
// the point and no more than 7 digit places after it; otherwise the exponent
// form, d.ddddddE+xx, with a two-digit exponent.
//
//   14.2        " 14.2"          0.01234567   " 1.234567E-02"
//   -0.000001   "-.000001"       10000000     " 1E+07"
//   -0          " 0"             1.4E-45      " 1.401298E-45"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvor {

// The text of a single: a sign character (blank, or '-' for a negative non-zero value) followed by
// the number text; 2 to 13 bytes.  Pure, no allocation, no failure.
struct NumberText {
  char bytes[14];
  unsigned char size;
  std::string_view view() const { return {bytes, size}; }
};

namespace number_format_detail {
// The same text as two words: byte i of the text in bits 8i to 8i + 7 of `low` (i < 8) or of `high`
// (i >= 8), the size in bits 48 to 55 of `high`.  format_single makes the record from them at its
// caller.
struct TextWords {
  std::uint64_t low;
  std::uint64_t high;
};
TextWords format_single_words(float value);
// The text of format_single_words without the sign blank of a value that is not negative (the
// number text of a delimited record's field): 1 to 13 bytes, in the same two words.
TextWords format_field_words(float value);
// The field texts of a, b and c with a comma after each of the first two and CR LF after the last,
// at out, which has room for 3 * 13 + 4 bytes; the size.  The bytes of that room after the line may
// be written over.
std::size_t put_field_line(float a, float b, float c, char* out);
}  // namespace number_format_detail

// Exact for every finite value.  An infinity gives the sign character and "Inf", a NaN " NaN"; the
// program never stores either.
inline NumberText format_single(float value) {
  const number_format_detail::TextWords w = number_format_detail::format_single_words(value);
  const auto byte = [](std::uint64_t word, int i) { return static_cast<char>(word >> (8 * i)); };
  return NumberText{
      {byte(w.low, 0), byte(w.low, 1), byte(w.low, 2), byte(w.low, 3), byte(w.low, 4),
       byte(w.low, 5), byte(w.low, 6), byte(w.low, 7), byte(w.high, 0), byte(w.high, 1),
       byte(w.high, 2), byte(w.high, 3), byte(w.high, 4), byte(w.high, 5)},
      static_cast<unsigned char>(w.high >> 48)};
}

}  // namespace kelvor
