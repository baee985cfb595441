// The picture of a sweep drawn with cairo: the Smith chart of the reflection
// coefficients beside R and X against frequency, as SVG, PNG or PDF.
#pragma once

#include <string>

#include "gamtool/chart.h"
#include "platform/host_files.h"

namespace gamtool {

enum class PictureFormat { kSvg, kPng, kPdf, kUnknown };

// By the suffix of the path, in any case.
PictureFormat picture_format_of(const std::string& path);

// Draws the sweep as a picture of the format and writes it to out, which
// the caller then commits or drops; title names the source.  False with the
// reason when the picture cannot be made or written (the system's reason
// for a failed write).
bool draw_sweep(const Sweep& sweep, const std::string& title, PictureFormat format,
                kelvor::platform::ReplacingFile& out, std::string& error);

// The colours of the marks, for tests that find them in the picture (0 to 255).
struct Rgb {
  int r, g, b;
};
inline constexpr Rgb kSweepColour{20, 40, 140};
inline constexpr Rgb kFirstColour{0, 150, 60};
inline constexpr Rgb kLastColour{210, 30, 30};
inline constexpr Rgb kResistanceColour{20, 40, 140};
inline constexpr Rgb kReactanceColour{200, 110, 0};

}  // namespace gamtool
