/*
 * Turns a file's reading into sweep points and computes where they land on the page. sweep_of
 * converts the complete records and sorts the good ones by frequency; axis_for picks round axis
 * ends, and panel_point scales a value between those ends into the panel. Nothing is kept between
 * calls.
 */
#include "gamtool/chart.h"

#include <algorithm>
#include <cmath>

#include "gamtool/check.h"

namespace gamtool {

Point2 smith_point(const ChartLayout& layout, double re, double im) {
  return {layout.smith_cx + layout.smith_radius * re, layout.smith_cy - layout.smith_radius * im};
}

Axis axis_for(double low, double high) {
  if (!(low <= high)) std::swap(low, high);
  // Ends that are equal, or nearly so, would give a zero or tiny span and no usable logarithm
  // below. 50 and 50 become 45 and 55; 0 and 0 become -1 and 1.
  if (high - low <= std::max(std::fabs(low), std::fabs(high)) * 1e-9) {
    const double room = low == 0 ? 1 : std::fabs(low) * 0.1;
    low -= room;
    high += room;
  }
  // A step of 1, 2 or 5 times a power of ten that gives at most 10 steps.
  const double raw = (high - low) / 8;
  // For 12 to 47, raw is 4.375 and power 1: steps 1 and 2 give 35 and 17.5 intervals, step 5 gives
  // 7 and is taken, so the axis runs from 10 to 50.
  const double power = std::pow(10, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if ((high - low) / step <= 10) break;
  }
  Axis a;
  a.low = std::floor(low / step) * step;
  a.high = std::ceil(high / step) * step;
  // The small allowance keeps the last tick when repeated addition overshoots a little, and a sum
  // that should be zero is stored as exactly 0.
  for (double t = a.low; t <= a.high + step * 1e-6; t += step)
    a.ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  return a;
}

Point2 panel_point(const ChartLayout& layout, const Axis& frequency, const Axis& value, double f,
                   double v) {
  // The axes must have high above low. Values outside them are not clamped and land outside the
  // frame.
  const double fx = (f - frequency.low) / (frequency.high - frequency.low);
  const double vy = (v - value.low) / (value.high - value.low);
  return {layout.panel_left + fx * layout.panel_width,
          layout.panel_top + (1 - vy) * layout.panel_height};
}

Sweep sweep_of(const GamRead& read) {
  Sweep sweep;
  if (!read.has_reference()) {
    sweep.reading_end = "no reference impedance: " + std::string(error_name(read.error));
    return sweep;
  }
  sweep.reference = read.reference();
  for (std::size_t i = 0; i < read.complete_records(); ++i) {
    const float f = read.field(i, 0).value, m = read.field(i, 1).value;
    const Converted c = convert_record(sweep.reference, m, read.field(i, 2).value);
    if (c.error != 0) {
      sweep.left_out.push_back("record " + std::to_string(i + 1) + " (" + number_text(f) +
                               " MHz): " + std::string(error_name(c.error)));
      continue;
    }
    // Widened to double so that the cosine and sine are computed in double from the converted
    // single.
    const double a = c.angle_radians;
    sweep.points.push_back(
        {i + 1, f, m, c.angle_radians, m * std::cos(a), m * std::sin(a), c.r, c.x});
  }
  std::stable_sort(
      sweep.points.begin(), sweep.points.end(),
      [](const SweepPoint& a, const SweepPoint& b) { return a.frequency < b.frequency; });
  if (read.error != 0) {
    sweep.reading_end = "the reading stops after record " +
                        std::to_string(read.complete_records()) + ": " +
                        std::string(error_name(read.error));
  }
  return sweep;
}

}  // namespace gamtool
