// Touchstone one-port files, both ways.
//
// Read: version 1.x (comments after "!", keywords in any case, an optional
// option line "# [HZ|KHZ|MHZ|GHZ] [S|Y|Z] [MA|DB|RI] [R n]" whose defaults are
// GHZ S MA R 50, three numbers per data line) and version 2.0 ("[Version]
// 2.0", a required option line, "[Number of Ports] 1", "[Reference]",
// "[Number of Frequencies]", "[Network Data]", "[End]").  Z and Y parameters
// are converted to S against R: normalised to R in version 1.x, in ohms and
// siemens in 2.0.
//
// Written: version 1.1, "# MHZ S MA R z0", one "freq mag angle" line a point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gamtool {

// One reflection record as a .GAM file holds it.
struct ReflectionPoint {
  float frequency_mhz;
  float magnitude;
  float angle_degrees;
};

struct OnePort {
  float reference_ohms = 50;
  std::vector<ReflectionPoint> points;
};

struct TouchstoneError {
  std::size_t line = 0;  // 1-based
  std::string what;
};

// Parses a one-port file; the points are the singles nearest to the values
// the file gives (in MHz, magnitude and degrees).  False, with the error,
// for a file of more ports, noise data, a missing option line where one is
// required, or anything malformed.
bool parse_touchstone(std::string_view text, OnePort& port, TouchstoneError& error);

// A .GAM file of the points, CR LF line ends, that kelvor reads back to the
// very same singles: "z0", then "frequency,magnitude,angle" per point.
std::string gam_text(const OnePort& port);

// A Touchstone 1.1 file of the points; source names the origin in its comment.
std::string touchstone_text(const OnePort& port, std::string_view source);

}  // namespace gamtool
