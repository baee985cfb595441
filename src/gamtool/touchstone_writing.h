// Touchstone one-port files written from the records of a .GAM file.
//
// Version 1.1 or 2.0, frequencies in HZ, KHZ, MHZ or GHZ, S in MA, DB or
// RI: whichever is chosen, a reader that rounds correctly and computes in
// doubles (gamtool's from-s1p, scikit-rf) reads back the very same singles
// of frequency and magnitude, and the same angle (in MA and DB as written,
// in RI as its equal in (-180, 180]).  Each number is the shortest text
// that does so.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gamtool/touchstone.h"

namespace gamtool {

enum class TouchstoneVersion { k1_1, k2_0 };

struct TouchstoneLayout {
  TouchstoneFormat format = TouchstoneFormat::kMA;
  FrequencyUnit unit = FrequencyUnit::kMHz;
  TouchstoneVersion version = TouchstoneVersion::k1_1;
};

// A Touchstone file of the points: the head, a line a point, the tail.
std::string touchstone_text(const OnePort& port, std::string_view source,
                            const TouchstoneLayout& layout = {});

// The head: two comment lines, the first naming the source (any bytes:
// shown as valid UTF-8 without control characters), the second the
// reference impedance; the option line "# <unit> S <format> R <z0>"; in 2.0
// its keywords, with the count of points.
std::string touchstone_head(float reference_ohms, std::string_view source,
                            const TouchstoneLayout& layout, std::size_t points);
// One point's line "frequency value value".  In DB a magnitude of 0 is
// written as -1000 dB, and a negative magnitude as its size at the angle,
// taken in (-180, 180], turned by 180 degrees (RI gives the same S by
// itself).
std::string touchstone_line(const ReflectionPoint& point, const TouchstoneLayout& layout);
// The tail: a comment line with the count of points, and [End] in 2.0.
std::string touchstone_tail(std::size_t points, const TouchstoneLayout& layout);

// The version of --version, "1.1" or "2.0" ("1" and "2" too); false for a
// text that is neither.
bool version_of_word(std::string_view word, TouchstoneVersion& version);

}  // namespace gamtool
