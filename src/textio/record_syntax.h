// The form of a delimited record, as every table line and heading is
// written: fields separated by single commas, texts between double quotes,
// numbers as their field texts, the line ended by CR LF.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvor {

inline constexpr char kFieldSeparator = ',';
inline constexpr char kTextQuote = '"';
inline constexpr std::string_view kRecordEnd = "\r\n";

// The longest field text of a single: a minus, seven digits and the point,
// and an exponent text "E+xx".
inline constexpr std::size_t kNumberFieldBytes = 1 + 8 + 4;
// The longest line of three number fields.
inline constexpr std::size_t kNumberLineBytes = 3 * kNumberFieldBytes + 2 + kRecordEnd.size();

}  // namespace kelvor
