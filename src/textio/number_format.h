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
#include <cstring>
#include <string_view>

namespace kelvor {

// The text of a single: a sign character (blank, or '-' for a negative non-zero value) followed by
// the number text; 2 to 13 bytes.  Pure, no allocation, no failure.
struct NumberText {
  char bytes[14];
  unsigned char size;
  std::string_view view() const { return {bytes, size}; }
};

// Every text of a single is made of the same pieces: a minus or none, the number (its digits and
// its point, at most 8 bytes), and after it the exponent text "E+xx" where the number has one.
// The number text puts a sign character in front of them; a record's field takes them as they are.
struct NumberPieces {
  // Byte i of the number in bits 8i to 8i + 7; the bytes after its size are of no account.
  std::uint64_t number;
  // The exponent text "E+xx", or 0 where the number has none.
  std::uint32_t exponent;
  // 1 for a negative value, which has a minus before the number, else 0.
  std::uint32_t minus;
  // The bytes of the number that count: at least one digit, at most seven digits and a point.
  std::uint32_t number_size;
  // The bytes of the exponent text that count: all four, or none.
  std::uint32_t exponent_size;
};

// Exact for every finite value.  An infinity gives "Inf" after its minus, a NaN "NaN"; the program
// never stores either.
NumberPieces number_pieces(float value);

// The field text of the pieces at out, which has room for kNumberFieldBytes (record_syntax.h); the
// size of the text.  The bytes of that room after the text may be written over.
inline std::size_t put_number_pieces(const NumberPieces& p, char* out) {
  // The minus is written in every case and taken only for a negative value, the exponent text in
  // every case and counted only where there is one: stores in place of tests.
  out[0] = '-';
  out += p.minus;
  std::memcpy(out, &p.number, 8);
  std::memcpy(out + p.number_size, &p.exponent, 4);
  return p.minus + p.number_size + p.exponent_size;
}

inline NumberText format_single(float value) {
  const NumberPieces p = number_pieces(value);
  NumberText text;
  text.bytes[0] = p.minus != 0 ? '-' : ' ';
  std::memcpy(text.bytes + 1, &p.number, 8);
  std::memcpy(text.bytes + 1 + p.number_size, &p.exponent, 4);
  text.size = static_cast<unsigned char>(1 + p.number_size + p.exponent_size);
  return text;
}

// The field text of a single: the number text without the sign blank of a value that is not
// negative; at out, as put_number_pieces.
inline std::size_t put_number_field(float value, char* out) {
  return put_number_pieces(number_pieces(value), out);
}

// A table's data line of three singles: their field texts, a comma after each of the first two and
// the record end after the last, at out, which has room for kNumberLineBytes; the size.  The bytes
// of that room after the line may be written over.
std::size_t number_record_line(float a, float b, float c, char* out);

}  // namespace kelvor
