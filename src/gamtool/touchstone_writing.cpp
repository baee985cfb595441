#include "gamtool/touchstone_writing.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "gamtool/decimal_text.h"
#include "gamtool/name_text.h"
#include "gamtool/shortest_text.h"

namespace gamtool {

namespace {

// A magnitude of 0 in dB: 10^(-1000/20) is far below the least single.
constexpr std::string_view kZeroDecibels = "-1000";

// value with `digits` significant digits, in the shorter of the plain and
// the scientific text.
std::string digits_text(double value, int digits) {
  if (value == 0) return "0";
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                               digits - 1);
  return decimal_shifted(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)), 0);
}

// The double nearest to a text, as from-s1p reads it.
double read(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The magnitude as the reading of a DB value gives it.
float magnitude_of_decibels(const std::string& text) {
  return static_cast<float>(std::pow(10.0, read(text) / 20));
}

std::string decibel_text(float magnitude) {
  if (magnitude == 0) return std::string(kZeroDecibels);
  const double decibels = 20 * std::log10(static_cast<double>(magnitude));
  for (int digits = 1; digits <= 17; ++digits) {
    const std::string text = digits_text(decibels, digits);
    if (magnitude_of_decibels(text) == magnitude) return text;
  }
  // The double itself misses by a rounding of log10 or pow: its neighbours.
  double up = decibels, down = decibels;
  for (int step = 0; step < 64; ++step) {
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
    for (double d : {up, down}) {
      const std::string text = digits_text(d, 17);
      if (magnitude_of_decibels(text) == magnitude) return text;
    }
  }
  return digits_text(decibels, 17);
}

// An angle in degrees as its equal in (-180, 180], exactly.
double principal_degrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r > 180) r -= 360;
  if (r <= -180) r += 360;
  return r;
}

// The cosine and sine of an angle in (-180, 180] degrees: exact at the
// right angles, else of the angle in radians (one rounding).
void cosine_sine(double degrees, double& c, double& s) {
  if (degrees == 0) {
    c = 1, s = 0;
  } else if (degrees == 90) {
    c = 0, s = 1;
  } else if (degrees == -90) {
    c = 0, s = -1;
  } else if (degrees == 180) {
    c = -1, s = 0;
  } else {
    const double radians = degrees * (std::numbers::pi / 180);
    c = std::cos(radians), s = std::sin(radians);
  }
}

bool reads_as(const std::string& re, const std::string& im, float magnitude, float angle) {
  float m = 0, a = 0;
  polar_singles({read(re), read(im)}, m, a);
  return m == magnitude && (magnitude == 0 || a == angle);
}

// The real and imaginary texts of magnitude at angle: the fewest digits
// that read back to the magnitude and the angle in (-180, 180].
void real_imaginary_texts(float magnitude, float angle, std::string& re, std::string& im) {
  double degrees = principal_degrees(angle);
  if (magnitude < 0) degrees = principal_degrees(degrees + 180);
  const float size = std::fabs(magnitude);
  // Exact for a magnitude of 0 or more: a single reduced by turns of 360
  // degrees is a single; turned by 180 degrees, rounded once.
  // (-180 itself is read as 180).
  const float target = static_cast<float>(degrees) == -180 ? 180 : static_cast<float>(degrees);
  double c = 0, s = 0;
  cosine_sine(degrees, c, s);
  const double x = size * c, y = size * s;
  for (int digits = 1; digits <= 17; ++digits) {
    re = digits_text(x, digits);
    im = digits_text(y, digits);
    if (!reads_as(re, im, size, target)) continue;
    // Then each alone as short as the other lets it be.
    for (int fewer = 1; fewer < digits; ++fewer) {
      if (const std::string t = digits_text(x, fewer); reads_as(t, im, size, target)) {
        re = t;
        break;
      }
    }
    for (int fewer = 1; fewer < digits; ++fewer) {
      if (const std::string t = digits_text(y, fewer); reads_as(re, t, size, target)) {
        im = t;
        break;
      }
    }
    return;
  }
  // The doubles themselves miss by a rounding: their neighbours.
  double xs[3] = {x, x, x}, ys[3] = {y, y, y};
  for (int step = 0; step < 64; ++step) {
    xs[1] = std::nextafter(xs[1], HUGE_VAL), xs[2] = std::nextafter(xs[2], -HUGE_VAL);
    ys[1] = std::nextafter(ys[1], HUGE_VAL), ys[2] = std::nextafter(ys[2], -HUGE_VAL);
    for (double u : xs) {
      for (double v : ys) {
        re = digits_text(u, 17), im = digits_text(v, 17);
        if (reads_as(re, im, size, target)) return;
      }
    }
  }
  re = digits_text(x, 17), im = digits_text(y, 17);
}

}  // namespace

std::string touchstone_line(const ReflectionPoint& p, const TouchstoneLayout& layout) {
  // The frequency's shortest text moved by the unit's power of ten: the
  // reading moves it back exactly.
  std::string line =
      decimal_shifted(shortest_single_text(p.frequency_mhz), -places_to_mhz(layout.unit));
  line += ' ';
  switch (layout.format) {
    case TouchstoneFormat::kMA:
      line += shortest_single_text(p.magnitude) + " " + shortest_single_text(p.angle_degrees);
      break;
    case TouchstoneFormat::kDB: {
      float angle = p.angle_degrees;
      if (p.magnitude < 0) angle = static_cast<float>(principal_degrees(angle) + 180);
      line += decibel_text(std::fabs(p.magnitude)) + " " + shortest_single_text(angle);
      break;
    }
    case TouchstoneFormat::kRI: {
      std::string re, im;
      real_imaginary_texts(p.magnitude, p.angle_degrees, re, im);
      line += re + " " + im;
      break;
    }
  }
  return line + "\n";
}

bool version_of_word(std::string_view word, TouchstoneVersion& version) {
  if (word == "1.1" || word == "1") {
    version = TouchstoneVersion::k1_1;
  } else if (word == "2.0" || word == "2") {
    version = TouchstoneVersion::k2_0;
  } else {
    return false;
  }
  return true;
}

std::string touchstone_head(float reference_ohms, std::string_view source,
                            const TouchstoneLayout& layout, std::size_t points) {
  const bool version2 = layout.version == TouchstoneVersion::k2_0;
  const std::string z0 = shortest_single_text(reference_ohms);
  std::string out = "! gamtool to-s1p from " + name_text(source) + "\n";
  out += "! reference impedance " + z0 + " ohms\n";
  if (version2) out += "[Version] 2.0\n";
  out += "# ";
  out += unit_word(layout.unit);
  out += " S ";
  out += format_word(layout.format);
  out += " R " + z0 + "\n";
  if (version2) {
    out += "[Number of Ports] 1\n";
    out += "[Number of Frequencies] " + std::to_string(points) + "\n";
    out += "[Network Data]\n";
  }
  return out;
}

std::string touchstone_tail(std::size_t points, const TouchstoneLayout& layout) {
  std::string out = "! " + std::to_string(points) + (points == 1 ? " record\n" : " records\n");
  if (layout.version == TouchstoneVersion::k2_0) out += "[End]\n";
  return out;
}

std::string touchstone_text(const OnePort& port, std::string_view source,
                            const TouchstoneLayout& layout) {
  std::string out = touchstone_head(port.reference_ohms, source, layout, port.points.size());
  for (const ReflectionPoint& p : port.points) out += touchstone_line(p, layout);
  return out + touchstone_tail(port.points.size(), layout);
}

}  // namespace gamtool
