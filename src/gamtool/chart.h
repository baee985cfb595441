// The picture of a sweep, as geometry: where the Smith chart and the panel
// against frequency stand, where a reflection coefficient or a value lands,
// the ticks of an axis, where a label goes without covering another, how a
// note is broken into lines that fit the page, and the stretches of a sweep
// inside a VSWR circle.  Pure: no drawing, no files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gamtool {

struct Point2 {
  double x, y;
};

struct Box {
  double x0, y0, x1, y1;  // x0 <= x1, y0 <= y1 (y grows downwards)
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};

// The page, in points (1/72 inch; one pixel of a PNG).
struct ChartLayout {
  double width = 1200, height = 620;
  // The Smith chart's unit circle.
  double smith_cx = 300, smith_cy = 300, smith_radius = 250;
  // The frame of the panel against frequency.
  double panel_left = 690, panel_top = 60, panel_width = 470, panel_height = 480;
  // The lines above the charts (the title, the legend of several files) start
  // at header_top, those of the notes below them at notes_top.
  double header_top = 16, notes_top = 600;
  static constexpr double kHeaderLine = 18, kNoteLine = 14, kMargin = 20;
};

// The page for a header of that many lines (one by default) and notes of
// that many: the charts move down under a longer header, the page grows
// under the notes.
ChartLayout layout_for(std::size_t header_lines, std::size_t note_lines);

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

// Where a label of the size goes beside the point it names: the first of the
// places around the point, nearest first, that lies within bounds and
// overlaps none of the boxes taken; where every place is taken, the one that
// overlaps them least.  far: it stands off the point, and a line should join
// them.
struct LabelPlace {
  Box box;
  bool far;
};
LabelPlace place_label(Point2 at, double width, double height, const std::vector<Box>& taken,
                       const Box& bounds);

// The lines of a text broken at blanks so that each measures at most width;
// a word wider than that is broken between its characters (UTF-8).
std::vector<std::string> wrap_text(std::string_view text, double width,
                                   const std::function<double(std::string_view)>& measure);

// The stretches of frequency where |G| <= limit, of points (frequency, |G|)
// in frequency order joined by straight lines; a single point inside is a
// stretch of no width.
struct Band {
  double low, high;
};
std::vector<Band> bands_within(const std::vector<std::pair<double, double>>& points, double limit);

}  // namespace gamtool
