/*
 * Appends numbers, figures and strings to a string the caller owns, so that a whole row can be
 * built in one buffer. The CSV and JSON functions differ in how they show a figure without a value
 * and in what they escape.
 */
#include "gamtool/export_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "textio/number_format.h"
#include "textio/record_syntax.h"

namespace gamtool {

void put_kelvor_text(std::string& out, float value) {
  char text[kelvor::kNumberFieldBytes];
  out.append(text, kelvor::put_number_field(value, text));
}

std::string number_text(float value) {
  std::string text;
  put_kelvor_text(text, value);
  return text;
}

std::string count_of(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

void put_kelvor_json(std::string& out, float value) {
  char text[kelvor::kNumberFieldBytes];
  const std::string_view t(text, kelvor::put_number_field(value, text));
  // The index of the first character after a minus sign. "-.25" is copied as "-", then "0", then
  // ".25"; "1E+07" has no leading point and passes unchanged.
  const std::size_t point = t[0] == '-' ? 1 : 0;
  out.append(t.substr(0, point));
  if (t[point] == '.') out.push_back('0');
  out.append(t.substr(point));
}

void put_double_text(std::string& out, double value) {
  assert(std::isfinite(value));
  // The longest shortest-form double takes 24 characters, as in "-1.7976931348623157e+308", so the
  // conversion cannot run out of room. No zero byte is written; r.ptr marks the end.
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, value);
  out.append(text, r.ptr);
}

void put_csv_figure(std::string& out, const Figure& f) {
  // An undefined figure matches neither test and leaves its column empty.
  if (f.kind == Figure::Kind::kValue) put_double_text(out, f.value);
  if (f.kind == Figure::Kind::kInfinite) out += "inf";
}

void put_json_figure(std::string& out, const Figure& f) {
  if (f.kind == Figure::Kind::kValue) {
    put_double_text(out, f.value);
  } else {
    // JSON has no number for infinity.
    out += "null";
  }
}

void put_csv_field(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void put_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (const char c : text) {
    // Where char is signed, the bytes of UTF-8 beyond ASCII are negative and would pass for
    // control characters below.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace gamtool
