// The picture's geometry, by tables: where G and values land, the axes, the
// page under a longer header and more notes, labels kept clear of each
// other, notes broken to the page's width, and the bands inside a circle.
#include "gamtool/chart.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gamtool::test {
namespace {

TEST(ChartGeometry, SmithPointsAndAxes) {
  const ChartLayout l;
  const struct {
    double re, im, x, y;
  } points[] = {
      {0, 0, l.smith_cx, l.smith_cy},
      {1, 0, l.smith_cx + l.smith_radius, l.smith_cy},
      {-1, 0, l.smith_cx - l.smith_radius, l.smith_cy},
      {0, 1, l.smith_cx, l.smith_cy - l.smith_radius},  // +j is up
      {0.5, -0.5, l.smith_cx + l.smith_radius / 2, l.smith_cy + l.smith_radius / 2},
  };
  for (const auto& p : points) {
    const Point2 q = smith_point(l, p.re, p.im);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
  }
  const struct {
    double low, high, axis_low, axis_high;
    std::size_t ticks;
  } axes[] = {
      {100, 1075, 100, 1100, 11}, {-86.6, 166.2, -100, 200, 7},
      {0, 1, 0, 1, 11},           {50, 50, 45, 55, 11},  // one value gets room
      {0, 0, -1, 1, 11},          {14, 14.1, 14, 14.1, 11},
  };
  for (const auto& a : axes) {
    const Axis x = axis_for(a.low, a.high);
    EXPECT_NEAR(x.low, a.axis_low, 1e-9) << a.low << " " << a.high;
    EXPECT_NEAR(x.high, a.axis_high, 1e-9) << a.low << " " << a.high;
    EXPECT_EQ(x.ticks.size(), a.ticks) << a.low << " " << a.high;
  }
  const Axis f = axis_for(0, 10), v = axis_for(-10, 10);
  const Point2 corner = panel_point(l, f, v, 0, -10);
  EXPECT_EQ(corner.x, l.panel_left);
  EXPECT_EQ(corner.y, l.panel_top + l.panel_height);
}

TEST(ChartGeometry, TheChartsMoveDownUnderTheHeaderAndThePageGrowsUnderTheNotes) {
  const ChartLayout plain;
  const ChartLayout one = layout_for(1, 0);
  EXPECT_EQ(one.smith_cy, plain.smith_cy);
  EXPECT_EQ(one.height, plain.height);
  const ChartLayout three = layout_for(3, 0);
  EXPECT_EQ(three.smith_cy, plain.smith_cy + 2 * ChartLayout::kHeaderLine);
  EXPECT_EQ(three.panel_top, plain.panel_top + 2 * ChartLayout::kHeaderLine);
  EXPECT_EQ(three.height, plain.height + 2 * ChartLayout::kHeaderLine);
  const ChartLayout notes = layout_for(1, 5);
  // The last note's line is within the page.
  EXPECT_GE(notes.height, notes.notes_top + 5 * ChartLayout::kNoteLine);
  EXPECT_GT(notes.notes_top, notes.smith_cy + notes.smith_radius + 40);
}

TEST(ChartGeometry, LabelsKeepClearOfWhatIsTaken) {
  const Box bounds{0, 0, 600, 600};
  // Free room: up and to the right of the point.
  const LabelPlace free = place_label({300, 300}, 80, 12, {}, bounds);
  EXPECT_EQ(free.box.x0, 308);
  EXPECT_EQ(free.box.y1, 292);
  EXPECT_FALSE(free.far);
  // That place taken (a grid label's "5", say): the next free one, clear of it.
  const std::vector<Box> taken = {free.box};
  const LabelPlace next = place_label({300, 300}, 80, 12, taken, bounds);
  EXPECT_FALSE(next.box.overlaps(free.box));
  // Near the edge the label stays inside the bounds.
  const LabelPlace edge = place_label({595, 5}, 80, 12, {}, bounds);
  EXPECT_TRUE(edge.box.inside(bounds));
  // Two labels of one point and every place near it taken: farther off, with a leader.
  std::vector<Box> crowded;
  for (int i = 0; i < 8; ++i)
    crowded.push_back(place_label({300, 300}, 80, 12, crowded, bounds).box);
  for (std::size_t i = 0; i < crowded.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(crowded[i].overlaps(crowded[j])) << i << j;
  EXPECT_TRUE(place_label({300, 300}, 80, 12, crowded, bounds).far);
}

TEST(ChartGeometry, NotesBreakAtBlanksToTheWidth) {
  // Each byte one unit wide; a UTF-8 character too.
  const auto measure = [](std::string_view t) {
    double w = 0;
    for (unsigned char c : t) w += (c & 0xC0) != 0x80;
    return w;
  };
  const struct {
    const char* text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 20, {"short"}},
      {"kelvor's table stops at record 3", 16, {"kelvor's table", "stops at record", "3"}},
      {"  blanks   between  ", 20, {"blanks between"}},
      {"a word longer than the line: 0123456789abcdef",
       10,
       {"a word", "longer", "than the", "line:", "0123456789", "abcdef"}},
      {"\xCE\x93\xCE\x93\xCE\x93\xCE\x93\xCE\x93",
       2,
       {"\xCE\x93\xCE\x93", "\xCE\x93\xCE\x93", "\xCE\x93"}},
      {"", 10, {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = wrap_text(c.text, c.width, measure);
    EXPECT_EQ(lines, c.lines) << c.text;
    for (const std::string& line : lines) EXPECT_LE(measure(line), c.width) << c.text;
  }
}

TEST(ChartGeometry, BandsInsideTheCircle) {
  using Points = std::vector<std::pair<double, double>>;
  const auto bands = [](const Points& p, double limit) {
    std::vector<std::pair<double, double>> b;
    for (const Band& band : bands_within(p, limit)) b.emplace_back(band.low, band.high);
    return b;
  };
  using Bands = std::vector<std::pair<double, double>>;
  // Edges where the straight line between two records crosses the limit.
  EXPECT_EQ(bands({{10, 0.5}, {20, 0.1}, {30, 0.5}}, 0.3), (Bands{{15, 25}}));
  EXPECT_EQ(bands({{10, 0.1}, {20, 0.5}, {30, 0.1}, {40, 0.2}}, 0.3), (Bands{{10, 15}, {25, 40}}));
  EXPECT_EQ(bands({{10, 0.5}, {20, 0.1}, {30, 0.5}, {40, 0.5}}, 0.1), (Bands{{20, 20}}));
  EXPECT_EQ(bands({{10, 0.5}, {20, 0.6}}, 0.3), Bands{});
  EXPECT_EQ(bands({}, 0.3), Bands{});
}

}  // namespace
}  // namespace gamtool::test
