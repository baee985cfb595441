#include "gamtool/shortest_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "textio/number_scan.h"

namespace gamtool {

namespace {

bool reads_back(const std::string& text, float value) {
  // kelvor drops the sign of a zero, so any zero is as good as another.
  const auto same = [value](float v) { return v == value && (value != 0 || v == 0); };
  return same(std::strtof(text.c_str(), nullptr)) && same(kelvor::scan_single(text).value);
}

}  // namespace

std::string shortest_single_text(float value) {
  assert(std::isfinite(value));
  if (value == 0) return "0";
  // The shortest correctly rounded text first; kelvor's conversion rounds
  // twice (through a double), so in the rare case where that gives another
  // single, more digits are tried.
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, r.ptr);
  if (reads_back(text, value)) return text;
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
    text = buffer;
    if (reads_back(text, value)) return text;
  }
  return text;
}

}  // namespace gamtool
