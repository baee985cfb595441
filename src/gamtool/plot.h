// The picture of one or more sweeps drawn with cairo: the Smith chart of the
// reflection coefficients beside a panel against frequency (R and X, return
// loss or VSWR), as SVG, PNG or PDF.  Each file is read once, record by
// record, into a digest of fixed size, so that a picture of any number of
// records takes the same memory and has the same size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gamtool/chart.h"
#include "gamtool/sweep_digest.h"
#include "platform/host_files.h"

namespace gamtool {

enum class PictureFormat { kSvg, kPng, kPdf, kUnknown };

// By the suffix of the path, in any case.
PictureFormat picture_format_of(const std::string& path);

struct PlotOptions {
  Panel panel = Panel::kResistanceReactance;
  double vswr = 0;              // the VSWR of the circle drawn and its bands shaded; 0: none
  std::vector<double> markers;  // frequencies (MHz) whose nearest records are marked
};

// The files one picture draws at most, each in a colour of its own.
inline constexpr std::size_t kMostSweeps = 8;

// One sweep of the picture: the name it goes by (any bytes) and what its
// records give.
struct PlottedSweep {
  std::string name;
  SweepDigest digest;
};

// Reads a .GAM file ("-": standard input) once, record by record, as kelvor
// reads it; false with the system's reason where it cannot be opened or read.
bool read_sweep(const std::string& path, const PlotOptions& options, PlottedSweep& sweep,
                std::string& reason);

// The axes of the panel: the frequencies of every sweep, and the values that
// show the bulk of them (with the VSWR's limit where the panel shows it).
struct PanelAxes {
  Axis frequency, values;
};
PanelAxes panel_axes(const std::vector<PlottedSweep>& sweeps, const PlotOptions& options);

// What a picture holds, for the tests that look for it: its page, the
// labels placed beside marks and the lines of its notes.
struct PlacedLabel {
  std::string text;
  Box box;
};
struct PictureReport {
  ChartLayout layout;
  std::vector<PlacedLabel> labels;
  std::vector<std::string> notes;
};

// Draws the picture of the sweeps (1 to kMostSweeps) and writes it to out,
// which the caller then commits or drops.  False with the reason where the
// picture cannot be made or written: any failure of cairo's, or the
// system's reason for a failed write.  report, where given, receives what
// the picture holds.
bool draw_picture(const std::vector<PlottedSweep>& sweeps, const PlotOptions& options,
                  PictureFormat format, kelvor::platform::ReplacingFile& out, std::string& error,
                  PictureReport* report = nullptr);

// The colours of the marks, for tests that find them in the picture (0 to 255).
struct Rgb {
  int r, g, b;
};
inline constexpr Rgb kSweepColour{20, 40, 140};
inline constexpr Rgb kFirstColour{0, 150, 60};
inline constexpr Rgb kLastColour{210, 30, 30};
inline constexpr Rgb kResistanceColour{20, 40, 140};
inline constexpr Rgb kReactanceColour{200, 110, 0};
inline constexpr Rgb kStopColour{120, 0, 0};
inline constexpr Rgb kMarkerColour{0, 0, 0};
inline constexpr Rgb kCircleColour{0, 130, 70};
// The colours of the files of a picture: the first is the sweep's own.
inline constexpr Rgb kSweepColours[kMostSweeps] = {
    kSweepColour,  {200, 60, 20}, {0, 140, 90},  {150, 40, 170},
    {190, 140, 0}, {0, 140, 200}, {120, 80, 40}, {230, 60, 150},
};
// The pale colour of the records that kelvor's table does not hold.
Rgb pale(Rgb c);

}  // namespace gamtool
