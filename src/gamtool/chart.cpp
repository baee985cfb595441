/*
 * Turns the numbers of a sweep into page geometry, in free functions that share no state. A layout
 * comes first, since smith_point and panel_point place values in it; panel_point also needs two
 * axes, as axis_for makes them. Labels are placed one at a time, so they avoid each other only if
 * the caller adds each returned box to the taken list before the next call.
 */
#include "gamtool/chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gamtool/name_text.h"

namespace gamtool {

ChartLayout layout_for(std::size_t header_lines, std::size_t note_lines) {
  ChartLayout l;
  // The maximum is taken before the subtraction because 0 header lines would wrap the unsigned
  // count. Three lines give 36 points down.
  const double down =
      ChartLayout::kHeaderLine * static_cast<double>(std::max<std::size_t>(header_lines, 1) - 1);
  l.smith_cy += down;
  l.panel_top += down;
  l.notes_top += down;
  // The page never gets shorter than the default moved down: with 3 header lines and 3 notes it is
  // max(656, 636 + 42 + 8) = 686.
  l.height = std::max(l.height + down,
                      l.notes_top + ChartLayout::kNoteLine * static_cast<double>(note_lines) + 8);
  return l;
}

Point2 smith_point(const ChartLayout& layout, double re, double im) {
  return {layout.smith_cx + layout.smith_radius * re, layout.smith_cy - layout.smith_radius * im};
}

Axis axis_for(double low, double high) {
  if (!(low <= high)) std::swap(low, high);
  // Ends this close would give a step of zero or one lost in rounding, so one value gets a tenth
  // of itself on both sides, or 1 around zero.
  if (high - low <= std::max(std::fabs(low), std::fabs(high)) * 1e-9) {
    const double room = low == 0 ? 1 : std::fabs(low) * 0.1;
    low -= room;
    high += room;
  }
  // A step of 1, 2 or 5 times a power of ten that gives at most 10 steps.
  const double raw = (high - low) / 8;
  // As power is at most raw, the range holds 8 to 80 of it, so the factor 10 at the latest ends
  // the loop below. For 3 to 32, raw is 3.625 and power 1; steps of 1 and 2 give 29 and 14.5, 5
  // gives 5.8, and the axis runs from 0 to 35.
  const double power = std::pow(10, std::floor(std::log10(raw)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if ((high - low) / step <= 10) break;
  }
  Axis a;
  a.low = std::floor(low / step) * step;
  a.high = std::ceil(high / step) * step;
  // Repeated addition drifts, so the small allowance keeps the last tick, and a tick that should
  // be zero is set to exactly 0.
  for (double t = a.low; t <= a.high + step * 1e-6; t += step)
    a.ticks.push_back(std::fabs(t) < step * 1e-9 ? 0 : t);
  return a;
}

Point2 panel_point(const ChartLayout& layout, const Axis& frequency, const Axis& value, double f,
                   double v) {
  // Divides by the axis length, which must not be zero; axis_for widens a single value for this.
  const double fx = (f - frequency.low) / (frequency.high - frequency.low);
  const double vy = (v - value.low) / (value.high - value.low);
  return {layout.panel_left + fx * layout.panel_width,
          layout.panel_top + (1 - vy) * layout.panel_height};
}

LabelPlace place_label(Point2 at, double width, double height, const std::vector<Box>& taken,
                       const Box& bounds) {
  // Up and right first, as a label reads best; then the other corners and sides, then the same
  // farther off.
  static constexpr double kDirections[][2] = {{1, -1}, {1, 1},  {-1, -1}, {-1, 1},
                                              {1, 0},  {-1, 0}, {0, -1},  {0, 1}};
  static constexpr double kDistances[] = {8, 20, 36, 56};
  // Returned only if no place lies within bounds: the label then starts at the point itself,
  // perhaps outside them.
  LabelPlace best{{at.x, at.y, at.x + width, at.y + height}, false};
  double least = std::numeric_limits<double>::infinity();
  for (double d : kDistances) {
    for (const auto& dir : kDirections) {
      // The box's corner or side nearest to the point, d away from it in the direction.
      const double cx = at.x + dir[0] * d, cy = at.y + dir[1] * d;
      // A direction of 0 centres the box on that axis. For a 40 by 10 label at (100, 100), up and
      // right at distance 8 gives x 108 to 148 and y 82 to 92.
      const double x0 = dir[0] > 0 ? cx : dir[0] < 0 ? cx - width : cx - width / 2;
      const double y0 = dir[1] > 0 ? cy : dir[1] < 0 ? cy - height : cy - height / 2;
      const Box box{x0, y0, x0 + width, y0 + height};
      if (!box.inside(bounds)) continue;
      double overlap = 0;
      for (const Box& t : taken) {
        if (!box.overlaps(t)) continue;
        overlap += (std::min(box.x1, t.x1) - std::max(box.x0, t.x0)) *
                   (std::min(box.y1, t.y1) - std::max(box.y0, t.y0));
      }
      if (overlap == 0) return {box, d > kDistances[0]};
      // Strictly less, so among equal overlaps the earlier, nearer place stays.
      if (overlap < least) {
        least = overlap;
        best = {box, d > kDistances[0]};
      }
    }
  }
  return best;
}

std::vector<std::string> wrap_text(std::string_view text, double width,
                                   const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::string line;
  const auto flush = [&] {
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(i, end - i);
    i = end;
    // Runs of blanks shrink to one here, and the whole joined line is measured rather than a sum
    // of word widths.
    const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (measure(joined) <= width) {
      line = joined;
      continue;
    }
    flush();
    if (measure(word) <= width) {
      line = word;
      continue;
    }
    // A word wider than a line: as many of its characters as fit on each, at least one.
    for (std::size_t start = 0; start < word.size();) {
      std::size_t cut = start;
      while (cut < word.size()) {
        // At least 1 byte, so that the loop moves on even for a length of 0.
        const std::size_t n = std::max<std::size_t>(utf8_character_length(word.substr(cut)), 1);
        if (cut > start && measure(word.substr(start, cut + n - start)) > width) break;
        cut += n;
      }
      line = word.substr(start, cut - start);
      start = cut;
      // The last piece stays in line unflushed, so the next word can still join it.
      if (start < word.size()) flush();
    }
  }
  flush();
  return lines;
}

std::vector<Band> bands_within(const std::vector<std::pair<double, double>>& points, double limit) {
  std::vector<Band> bands;
  bool inside = false;
  double low = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto [f, g] = points[i];
    const bool in = g <= limit;
    if (in && !inside) {
      // Where the line from the point before crosses the limit (g0 > limit >= g).
      low = f;
      if (i > 0) {
        const auto [f0, g0] = points[i - 1];
        // For (100, 0.5) and (110, 0.3) with limit 0.4 this gives 105. The divisor is positive, as
        // g0 is above the limit and g is not.
        low = f0 + (f - f0) * (g0 - limit) / (g0 - g);
      }
      inside = true;
    } else if (!in && inside) {
      // There is a point before, since inside can only have been set by an earlier one.
      const auto [f0, g0] = points[i - 1];
      bands.push_back({low, f0 + (f - f0) * (limit - g0) / (g - g0)});
      inside = false;
    }
  }
  // A sweep that ends inside closes its band at the last point, with no crossing to work out.
  if (inside) bands.push_back({low, points.back().first});
  return bands;
}

}  // namespace gamtool
