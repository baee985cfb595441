// The picture of a sweep, as geometry: where the Smith chart and the panel of
// R and X against frequency stand, where a reflection coefficient or a value
// lands, and the ticks of an axis.  Pure: no drawing, no files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gamtool/gam_reading.h"

namespace gamtool {

struct Point2 {
  double x, y;
};

// The page, in points (1/72 inch; one pixel of a PNG).
struct ChartLayout {
  double width = 1200, height = 620;
  // The Smith chart's unit circle.
  double smith_cx = 300, smith_cy = 300, smith_radius = 250;
  // The frame of the R and X panel.
  double panel_left = 690, panel_top = 60, panel_width = 470, panel_height = 480;
};

// Where the reflection coefficient re + j im lies on the Smith chart (up is +j).
Point2 smith_point(const ChartLayout& layout, double re, double im);

// The ends of an axis and its ticks: round numbers, 4 to 10 of them, the ends
// on ticks.  An axis of one value gets room around it.
struct Axis {
  double low, high;
  std::vector<double> ticks;
};
Axis axis_for(double low, double high);

// Where a value at a frequency lies in the panel.
Point2 panel_point(const ChartLayout& layout, const Axis& frequency, const Axis& value, double f,
                   double v);

// One record of the sweep as kelvor computes it.
struct SweepPoint {
  std::size_t record;  // 1-based
  float frequency, magnitude;
  float angle_radians;        // the single the computation works with
  double gamma_re, gamma_im;  // m cos and m sin of that angle
  float r, x;
};

struct Sweep {
  float reference = 0;
  std::vector<SweepPoint> points;     // in frequency order (records in their order where equal)
  std::vector<std::string> left_out;  // "record 3 (100 MHz): Overflow"
  std::string reading_end;            // why the reading stopped early, or empty
};

// The records kelvor converts, and those it cannot, of a file's reading.
Sweep sweep_of(const GamRead& read);

}  // namespace gamtool
