#include "gamtool/plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "gamtool/export_text.h"
#include "gamtool/gam_records.h"
#include "gamtool/name_text.h"
#include "gamtool/picture_notes.h"
#include "gamtool/value_range.h"

namespace gamtool {

Rgb pale(Rgb c) {
  const auto whiter = [](int v) { return v + (255 - v) * 11 / 20; };
  return {whiter(c.r), whiter(c.g), whiter(c.b)};
}

PictureFormat picture_format_of(const std::string& path) {
  // A dot in a folder name does no harm: a.b/chart gives the suffix "b/chart", which matches no
  // format.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return PictureFormat::kUnknown;
  std::string suffix = path.substr(dot + 1);
  // Folds ASCII capitals only, independent of the locale, so CHART.SVG is accepted.
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (suffix == "svg") return PictureFormat::kSvg;
  if (suffix == "png") return PictureFormat::kPng;
  if (suffix == "pdf") return PictureFormat::kPdf;
  return PictureFormat::kUnknown;
}

bool read_sweep(const std::string& path, const PlotOptions& options, PlottedSweep& sweep,
                std::string& reason) {
  GamReader reader;
  if (!reader.open(path, reason)) return false;
  sweep.digest = SweepDigest(options.panel, options.markers);
  digest_records(reader, sweep.digest);
  return true;
}

namespace {

constexpr double kPi = std::numbers::pi;
constexpr const char* kMinus = "\xE2\x88\x92";
constexpr Rgb kInk{50, 50, 50};

std::string tick_text(double v) {
  char b[32];
  // %g keeps six significant digits and drops trailing zeros, so a tick that carries a rounding
  // error, such as 0.30000000000000004, reads 0.3.
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// What the header holds, worked out before the page is drawn: a row of
// items, each a text and the colour of its swatch.
constexpr int kTitle = -1, kNoSwatch = -2;
struct HeaderItem {
  std::string text;
  int colour;  // the file's index, kTitle, or kNoSwatch for an entry's second line
};
using HeaderRow = std::vector<HeaderItem>;

struct NoteLine {
  std::string text;
  bool about_the_table;
};

// The drawing of one page: cairo's context, the layout, and the boxes taken
// by text and marks so far, which labels keep clear of.
class Page {
 public:
  // pixels: the page is an image of a pixel a point (PNG), not a vector picture.
  Page(cairo_t* cr, const ChartLayout& layout, bool pixels = false)
      : cr_(cr), l_(layout), pixels_(pixels) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_t* cr() const { return cr_; }
  const ChartLayout& layout() const { return l_; }
  bool pixels() const { return pixels_; }
  std::vector<Box>& taken() { return taken_; }
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

  void colour(Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
  }
  void grey(double v) { cairo_set_source_rgb(cr_, v, v, v); }

  // The ink box of a text placed at (x, y) by its alignment: 0 puts its left
  // (top) there, 1 its right (bottom), 0.5 its middle.
  Box text_box(double x, double y, const std::string& text, double size, double align_x = 0,
               double align_y = 0) {
    cairo_text_extents_t e;
    extents(text, size, e);
    const double x0 = x - e.width * align_x, y0 = y - e.height * align_y;
    return {x0, y0, x0 + e.width, y0 + e.height};
  }
  double text_width(const std::string& text, double size) {
    const Box b = text_box(0, 0, text, size);
    return b.x1 - b.x0;
  }
  // Draws the text and leaves no current point, so that no later path joins it.
  Box text(double x, double y, const std::string& text, double size, double align_x = 0,
           double align_y = 0) {
    cairo_text_extents_t e;
    extents(text, size, e);
    const double x0 = x - e.width * align_x, y0 = y - e.height * align_y;
    cairo_new_path(cr_);
    cairo_move_to(cr_, x0 - e.x_bearing, y0 - e.y_bearing);
    cairo_show_text(cr_, text.c_str());
    cairo_new_path(cr_);
    return {x0, y0, x0 + e.width, y0 + e.height};
  }
  // Each shape a path of its own.
  void circle(Point2 p, double radius) {
    cairo_new_path(cr_);
    cairo_arc(cr_, p.x, p.y, radius, 0, 2 * kPi);
  }
  void dot(Point2 p, double radius) {
    circle(p, radius);
    cairo_fill(cr_);
  }
  void ring(Point2 p, double radius, double width) {
    circle(p, radius);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
  }
  // A dot (filled) or a ring at each point, all of them one path.
  void marks(const std::vector<Point2>& points, double radius, bool filled) {
    cairo_new_path(cr_);
    for (const Point2& p : points) {
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, p.x, p.y, radius, 0, 2 * kPi);
    }
    if (filled) {
      cairo_fill(cr_);
    } else {
      cairo_set_line_width(cr_, 1);
      cairo_stroke(cr_);
    }
  }
  void path(const std::vector<Point2>& points) {
    cairo_new_path(cr_);
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i == 0)
        cairo_move_to(cr_, points[i].x, points[i].y);
      else
        cairo_line_to(cr_, points[i].x, points[i].y);
    }
  }
  void polyline(const std::vector<Point2>& points, double width) {
    if (points.size() < 2) return;
    path(points);
    cairo_set_line_width(cr_, width);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }
  void line(Point2 a, Point2 b, double width) { polyline({a, b}, width); }
  void diamond(Point2 p, double r, Rgb fill) {
    path({{p.x, p.y - r}, {p.x + r, p.y}, {p.x, p.y + r}, {p.x - r, p.y}});
    cairo_close_path(cr_);
    colour(fill);
    cairo_fill_preserve(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_set_line_width(cr_, 1);
    cairo_stroke(cr_);
  }
  void dashes(double on, double off) {
    const double dash[] = {on, off};
    cairo_set_dash(cr_, dash, 2, 0);
  }
  void solid() { cairo_set_dash(cr_, nullptr, 0, 0); }

 private:
  void extents(const std::string& text, double size, cairo_text_extents_t& e) {
    cairo_set_font_size(cr_, size);
    cairo_text_extents(cr_, text.c_str(), &e);
  }

  cairo_t* cr_;
  const ChartLayout& l_;
  bool pixels_;
  std::vector<Box> taken_;
};

Point2 chart_point(const ChartLayout& l, const DrawnRecord& r) {
  double re = r.gamma_re, im = r.gamma_im;
  on_chart(re, im);
  return smith_point(l, re, im);
}

// ---- the Smith chart --------------------------------------------------

void draw_smith_grid(Page& page, const std::string& caption) {
  cairo_t* cr = page.cr();
  const ChartLayout& l = page.layout();
  const double cx = l.smith_cx, cy = l.smith_cy, rad = l.smith_radius;
  const double values[] = {0.2, 0.5, 1, 2, 5};
  // The circles of constant resistance and reactance, within the unit circle.
  cairo_save(cr);
  page.circle({cx, cy}, rad);
  cairo_clip(cr);
  cairo_new_path(cr);
  for (double r : values) {
    // Constant resistance r: centre r/(1+r), radius 1/(1+r).
    const Point2 c = smith_point(l, r / (1 + r), 0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, rad / (1 + r), 0, 2 * kPi);
  }
  for (double x : values) {
    // Constant reactance +-x: centre 1 +- j/x, radius 1/x.
    for (double s : {1.0, -1.0}) {
      const Point2 c = smith_point(l, 1, s / x);
      cairo_new_sub_path(cr);
      cairo_arc(cr, c.x, c.y, rad / x, 0, 2 * kPi);
    }
  }
  cairo_move_to(cr, cx - rad, cy);
  cairo_line_to(cr, cx + rad, cy);
  cairo_set_line_width(cr, 0.7);
  page.grey(0.72);
  cairo_stroke(cr);
  cairo_restore(cr);
  page.grey(0.3);
  page.ring({cx, cy}, rad, 1.2);

  // Labels: r on the real axis, x where its arc meets the unit circle.
  page.grey(0.35);
  page.taken().push_back(page.text(cx - rad + 3, cy - 3, "0", 10, 0, 1));
  for (double r : values) {
    const Point2 p = smith_point(l, (r - 1) / (r + 1), 0);
    page.taken().push_back(page.text(p.x + 2, p.y - 2, tick_text(r), 10, 0, 1));
  }
  for (double x : values) {
    for (double s : {1.0, -1.0}) {
      // Gamma = (jx - 1) / (jx + 1) lies on the unit circle.
      const double d = 1 + x * x;
      const double re = (x * x - 1) / d, im = s * 2 * x / d;
      const Point2 p = smith_point(l, re * 1.07, im * 1.07);
      page.taken().push_back(page.text(
          p.x, p.y, (s > 0 ? "+j" : std::string(kMinus) + "j") + tick_text(x), 10, 0.5, 0.5));
    }
  }
  page.taken().push_back(page.text(cx, cy + rad + 38, caption, 13, 0.5, 0.5));
}

void draw_vswr_circle(Page& page, double vswr) {
  const ChartLayout& l = page.layout();
  const double rho = size_of_vswr(vswr);
  page.colour(kCircleColour);
  page.dashes(6, 4);
  page.ring({l.smith_cx, l.smith_cy}, l.smith_radius * rho, 1.3);
  page.solid();
  page.taken().push_back(page.text(l.smith_cx, l.smith_cy - l.smith_radius * rho - 3,
                                   "VSWR " + tick_text(vswr), 10, 0.5, 1));
}

// Many records drawn per pixel: an image over the chart, a cell of the grid
// to each of its pixels, of the lines that join the records in frequency
// order and of a dot of a point and a half on every cell that holds one.
bool draw_grid(Page& page, const GammaGrid& grid, const std::vector<DrawnRecord>& joined, Rgb c) {
  constexpr int n = GammaGrid::kCells;
  const ChartLayout& l = page.layout();
  const double cell = 2 * l.smith_radius / n;
  // The dots, and the lines two cells wide, a step of at most a cell at a time.
  GammaGrid ink = grid.widened(static_cast<int>(std::ceil(1.5 / cell)));
  double px = 0, py = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    double re = joined[i].gamma_re, im = joined[i].gamma_im;
    on_chart(re, im);
    const double x = (re + 1) / 2 * n, y = (1 - im) / 2 * n;
    if (i > 0) {
      const int steps = static_cast<int>(std::ceil(std::max(std::fabs(x - px), std::fabs(y - py))));
      for (int s = 0; s <= steps; ++s) {
        const double t = steps == 0 ? 0 : static_cast<double>(s) / steps;
        const int cx = static_cast<int>(px + (x - px) * t);
        const int cy = static_cast<int>(py + (y - py) * t);
        ink.mark_cell(cx, cy);
        ink.mark_cell(cx + 1, cy);
        ink.mark_cell(cx, cy + 1);
      }
    }
    px = x, py = y;
  }
  // A vector picture holds the image of the cells, which keeps its detail when zoomed; a page of
  // pixels takes each of its pixels' two by two cells, its alpha the share of them inked.
  const int per = page.pixels() ? 2 : 1, size = n / per;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return false;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  std::vector<std::uint8_t> share(static_cast<std::size_t>(size) * size, 0);
  for (int row = 0; !ink.empty() && row < n; ++row) {
    const std::uint64_t* bits = ink.row(row);
    std::uint8_t* line = &share[static_cast<std::size_t>(row / per) * size];
    for (int k = 0; k < GammaGrid::kRowWords; ++k) {
      for (std::uint64_t w = bits[k]; w != 0; w &= w - 1)
        ++line[(k * 64 + std::countr_zero(w)) / per];
    }
  }
  const int whole = per * per;
  for (int row = 0; row < size; ++row) {
    auto* out = reinterpret_cast<std::uint32_t*>(data + row * stride);
    for (int column = 0; column < size; ++column) {
      const unsigned a = share[static_cast<std::size_t>(row) * size + column];
      if (a == 0) continue;
      // Premultiplied by the alpha, as cairo's images are.
      const unsigned alpha = 255 * a / whole;
      out[column] = alpha << 24 | (static_cast<unsigned>(c.r) * alpha / 255) << 16 |
                    (static_cast<unsigned>(c.g) * alpha / 255) << 8 |
                    static_cast<unsigned>(c.b) * alpha / 255;
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_t* cr = page.cr();
  cairo_save(cr);
  cairo_translate(cr, l.smith_cx - l.smith_radius, l.smith_cy - l.smith_radius);
  cairo_scale(cr, cell * per, cell * per);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr),
                           page.pixels() ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return true;
}

// The records of a sweep on the chart: those kelvor's table does not hold,
// pale and hollow, under those it holds; each kind joined in frequency order.
bool draw_smith_sweep(Page& page, const SweepDigest& d, Rgb c) {
  const ChartLayout& l = page.layout();
  for (const Kind kind : {kApart, kInTable}) {
    const Rgb shade = kind == kInTable ? c : pale(c);
    const std::vector<DrawnRecord> joined = d.in_order(kind, Series::kEnds);
    if (d.dense()) {
      if (!d.grid(kind).empty() && !draw_grid(page, d.grid(kind), joined, shade)) return false;
      continue;
    }
    std::vector<Point2> line;
    for (const DrawnRecord& r : joined) line.push_back(chart_point(l, r));
    page.colour(shade);
    page.polyline(line, 1.4);
    std::vector<Point2> points;
    for (const DrawnRecord& r : d.kept())
      if ((r.in_table ? kInTable : kApart) == kind) points.push_back(chart_point(l, r));
    page.marks(points, kind == kInTable ? 2.5 : 2.3, kind == kInTable);
  }
  return true;
}

// A mark on the chart with its label, placed once every mark is drawn.
struct Mark {
  Point2 at;
  std::string label;
  Rgb colour;
};

// The marks of a sweep: the first and last record of kelvor's table, the
// record that stops it, the least |G| and the marked frequencies.
void draw_marks(Page& page, const SweepDigest& d, Rgb file, std::vector<Mark>& marks) {
  const ChartLayout& l = page.layout();
  std::vector<Box>& taken = page.taken();
  const auto keep_clear = [&](Point2 p, double r) {
    taken.push_back({p.x - r, p.y - r, p.x + r, p.y + r});
  };
  const auto disc = [&](const DrawnRecord& r, Rgb c) {
    const Point2 p = chart_point(l, r);
    page.colour(c);
    page.dot(p, 6);
    cairo_set_source_rgb(page.cr(), 1, 1, 1);
    page.ring(p, 6, 1);
    keep_clear(p, 7);
    return p;
  };
  // The least |G| under the ends, which it may share a record with.
  std::optional<Mark> least_mark;
  if (d.least_size()) {
    const Point2 p = chart_point(l, *d.least_size());
    page.diamond(p, 7, file);
    keep_clear(p, 8);
    least_mark = {p,
                  "least " + std::string(kGamma) + " " + number_text(d.least_size()->size) + ", " +
                      number_text(d.least_size()->frequency) + " MHz",
                  file};
  }
  const std::vector<DrawnRecord> table = d.in_order(kInTable, Series::kEnds);
  if (!table.empty()) {
    const Point2 p = disc(table.front(), kFirstColour);
    marks.push_back({p, "first " + number_text(table.front().frequency) + " MHz", kFirstColour});
    if (table.size() > 1) {
      const Point2 q = disc(table.back(), kLastColour);
      marks.push_back({q, "last " + number_text(table.back().frequency) + " MHz", kLastColour});
    }
  }
  if (least_mark) marks.push_back(*least_mark);
  if (d.stopper()) {
    const Point2 p = chart_point(l, *d.stopper());
    page.colour(kStopColour);
    page.line({p.x - 6, p.y - 6}, {p.x + 6, p.y + 6}, 2.2);
    page.line({p.x - 6, p.y + 6}, {p.x + 6, p.y - 6}, 2.2);
    keep_clear(p, 7);
    marks.push_back({p,
                     "record " + std::to_string(d.stopper()->number) +
                         " stops kelvor: " + std::string(error_name(d.stop().error)),
                     kStopColour});
  }
  for (std::size_t i = 0; i < d.markers().size(); ++i) {
    const auto& m = d.markers()[i];
    if (!m.record) continue;
    const Point2 p = chart_point(l, *m.record);
    page.colour(kMarkerColour);
    page.ring(p, 8, 1.5);
    keep_clear(p, 9);
    marks.push_back(
        {p, marker_name(i) + " " + number_text(m.record->frequency) + " MHz", kMarkerColour});
  }
}

void draw_labels(Page& page, const std::vector<Mark>& marks, std::vector<PlacedLabel>* placed) {
  const ChartLayout& l = page.layout();
  const Box bounds{ChartLayout::kMargin / 2, l.smith_cy - l.smith_radius - 30, l.panel_left - 90,
                   l.smith_cy + l.smith_radius + 28};
  for (const Mark& m : marks) {
    const Box size = page.text_box(0, 0, m.label, 12);
    const LabelPlace at =
        place_label(m.at, size.x1 - size.x0, size.y1 - size.y0, page.taken(), bounds);
    page.colour(m.colour);
    if (at.far) {
      // A leader from the mark to the nearest point of its label.
      const double x = std::clamp(m.at.x, at.box.x0, at.box.x1);
      const double y = std::clamp(m.at.y, at.box.y0, at.box.y1);
      page.line(m.at, {x, y}, 0.6);
    }
    // White behind the text, so that it reads over the grid and the sweep.
    cairo_set_source_rgba(page.cr(), 1, 1, 1, 0.75);
    cairo_new_path(page.cr());
    cairo_rectangle(page.cr(), at.box.x0 - 1, at.box.y0 - 1, at.box.x1 - at.box.x0 + 2,
                    at.box.y1 - at.box.y0 + 2);
    cairo_fill(page.cr());
    page.colour(m.colour);
    page.text(at.box.x0, at.box.y0, m.label, 12);
    page.taken().push_back(at.box);
    if (placed != nullptr) placed->push_back({m.label, at.box});
  }
}

// ---- the panel against frequency ---------------------------------------

std::string value_axis_name(Panel panel) {
  switch (panel) {
    case Panel::kResistanceReactance: return "ohms";
    case Panel::kReturnLoss: return "return loss (dB)";
    case Panel::kVswr: return "VSWR";
  }
  return "";
}

double panel_value(Panel panel, std::size_t series, const DrawnRecord& r) {
  switch (panel) {
    case Panel::kResistanceReactance: return series == 0 ? r.r : r.x;
    case Panel::kReturnLoss: return return_loss_db(r.size);
    case Panel::kVswr: return vswr_of(r.size);
  }
  return 0;
}

Series panel_series(Panel panel, std::size_t series) {
  if (panel != Panel::kResistanceReactance) return Series::kMagnitude;
  return series == 0 ? Series::kResistance : Series::kReactance;
}

void draw_panel_frame(Page& page, const PanelAxes& axes, Panel panel) {
  cairo_t* cr = page.cr();
  const ChartLayout& l = page.layout();
  const Axis& fa = axes.frequency;
  const Axis& va = axes.values;
  for (double t : fa.ticks) {
    const Point2 p = panel_point(l, fa, va, t, va.low);
    page.grey(0.85);
    page.line({p.x, l.panel_top}, {p.x, l.panel_top + l.panel_height}, 0.6);
    page.grey(0.25);
    page.text(p.x, p.y + 6, tick_text(t), 10, 0.5, 0);
  }
  for (double t : va.ticks) {
    const Point2 p = panel_point(l, fa, va, fa.low, t);
    page.grey(t == 0 ? 0.55 : 0.85);
    page.line({l.panel_left, p.y}, {l.panel_left + l.panel_width, p.y}, 0.6);
    page.grey(0.25);
    page.text(p.x - 6, p.y, tick_text(t), 10, 1, 0.5);
  }
  page.grey(0.3);
  cairo_new_path(cr);
  cairo_rectangle(cr, l.panel_left, l.panel_top, l.panel_width, l.panel_height);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  page.text(l.panel_left + l.panel_width / 2, l.panel_top + l.panel_height + 32, "frequency (MHz)",
            12, 0.5, 0);
  cairo_save(cr);
  cairo_translate(cr, l.panel_left - 62, l.panel_top + l.panel_height / 2);
  cairo_rotate(cr, -kPi / 2);
  page.text(0, 0, value_axis_name(panel), 12, 0.5, 0.5);
  cairo_restore(cr);
}

// The stretches of a sweep inside the circle, shaded across the panel.
void draw_bands(Page& page, const PanelAxes& axes, const SweepDigest& d, double vswr, Rgb c) {
  const ChartLayout& l = page.layout();
  cairo_t* cr = page.cr();
  page.colour(c, 0.16);
  cairo_new_path(cr);
  for (const Band& b : bands_within(sizes_in_order(d), size_of_vswr(vswr))) {
    const double x0 = panel_point(l, axes.frequency, axes.values, b.low, 0).x;
    const double x1 = panel_point(l, axes.frequency, axes.values, b.high, 0).x;
    // A band of one record still shows.
    const double width = std::max(x1 - x0, 1.0);
    cairo_rectangle(cr, (x0 + x1 - width) / 2, l.panel_top, width, l.panel_height);
  }
  cairo_fill(cr);
}

void draw_limit(Page& page, const PanelAxes& axes, Panel panel, double vswr) {
  if (panel == Panel::kResistanceReactance) return;
  const ChartLayout& l = page.layout();
  const double v = panel == Panel::kVswr ? vswr : return_loss_db(size_of_vswr(vswr));
  const double y = panel_point(l, axes.frequency, axes.values, axes.frequency.low, v).y;
  page.colour(kCircleColour);
  page.dashes(6, 4);
  page.line({l.panel_left, y}, {l.panel_left + l.panel_width, y}, 1.2);
  page.solid();
}

// A line through many points, in their order, drawn a column of the page at a
// time: the points that fall into one column, a point wide, make a bar from
// the least of them to the greatest, and a line joins the last point of a
// column to the first of the next; the same ink as the line through every
// point, without its thousands of strokes across the column.
void draw_by_columns(Page& page, const std::vector<Point2>& points, double width) {
  cairo_t* cr = page.cr();
  std::vector<std::pair<Point2, Point2>> joins;  // the last of a column, the first of the next
  cairo_new_path(cr);
  for (std::size_t i = 0; i < points.size();) {
    const double column = std::floor(points[i].x);
    double low = points[i].y, high = points[i].y;
    std::size_t j = i;
    while (j + 1 < points.size() && std::floor(points[j + 1].x) == column) {
      ++j;
      low = std::min(low, points[j].y);
      high = std::max(high, points[j].y);
    }
    if (j > i) cairo_rectangle(cr, column, low - width / 2, 1, high - low + width);
    if (j + 1 < points.size()) joins.emplace_back(points[j], points[j + 1]);
    i = j + 1;
  }
  cairo_fill(cr);
  cairo_new_path(cr);
  for (const auto& [a, b] : joins) {
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// One series of a sweep on the panel, each kind joined in frequency order; a
// dense one drawn by columns.  Values beyond the axis are cut off at its
// frame, and marked there.  False where it has no record to draw.
bool draw_series(Page& page, const PanelAxes& axes, const SweepDigest& d, std::size_t series, Rgb c,
                 bool dashed) {
  cairo_t* cr = page.cr();
  const ChartLayout& l = page.layout();
  const Axis& va = axes.values;
  const double span = va.high - va.low;
  const Series which = panel_series(d.panel(), series);
  bool drawn = false;
  for (const Kind kind : {kApart, kInTable}) {
    std::vector<double> cut_top, cut_bottom;  // where values are cut off, by x
    const auto place = [&](const DrawnRecord& r) {
      const double v = panel_value(d.panel(), series, r);
      // Far beyond the frame is as good as just beyond it, and keeps the numbers small.
      const Point2 p = panel_point(l, axes.frequency, va, r.frequency,
                                   std::clamp(v, va.low - span, va.high + span));
      if (v > va.high) cut_top.push_back(p.x);
      if (v < va.low) cut_bottom.push_back(p.x);
      return p;
    };
    std::vector<Point2> line;
    for (const DrawnRecord& r : d.in_order(kind, which)) line.push_back(place(r));
    if (line.empty()) continue;
    drawn = true;
    const Rgb shade = kind == kInTable ? c : pale(c);
    cairo_save(cr);
    cairo_new_path(cr);
    // A little beyond the frame, so that the dots at its edges are whole.
    cairo_rectangle(cr, l.panel_left - 3, l.panel_top - 3, l.panel_width + 6, l.panel_height + 6);
    cairo_clip(cr);
    page.colour(shade);
    if (dashed) page.dashes(5, 3);
    if (d.dense()) {
      draw_by_columns(page, line, 1.2);
    } else {
      page.polyline(line, 1.6);
      page.solid();
      page.marks(line, kind == kInTable ? 2.2 : 2.1, kind == kInTable);
    }
    page.solid();
    cairo_restore(cr);
    // Small triangles inside the frame where values are cut off, a few points apart.
    page.colour(shade);
    const auto triangles = [&](std::vector<double>& xs, double edge, double way) {
      std::sort(xs.begin(), xs.end());
      double last = -1e9;
      cairo_new_path(cr);
      for (double x : xs) {
        if (x - last < 4) continue;
        last = x;
        cairo_move_to(cr, x, edge);
        cairo_line_to(cr, x - 3.5, edge + way * 6);
        cairo_line_to(cr, x + 3.5, edge + way * 6);
        cairo_close_path(cr);
      }
      cairo_fill(cr);
    };
    triangles(cut_top, l.panel_top + 1, 1);
    triangles(cut_bottom, l.panel_top + l.panel_height - 1, -1);
  }
  return drawn;
}

void draw_panel_marks(Page& page, const PanelAxes& axes, const SweepDigest& d, Rgb file) {
  const ChartLayout& l = page.layout();
  for (std::size_t i = 0; i < d.markers().size(); ++i) {
    const auto& m = d.markers()[i];
    if (!m.record) continue;
    const double x = panel_point(l, axes.frequency, axes.values, m.record->frequency, 0).x;
    page.colour(kMarkerColour);
    page.dashes(2, 3);
    page.line({x, l.panel_top}, {x, l.panel_top + l.panel_height}, 1);
    page.solid();
    page.text(x + 3, l.panel_top + 4, marker_name(i), 10, 0, 0);
  }
  if (d.least_size()) {
    // The least |G| on the curve of return loss or VSWR, else at the foot of the panel.
    const DrawnRecord& r = *d.least_size();
    Point2 p = panel_point(l, axes.frequency, axes.values, r.frequency, axes.values.low);
    if (d.panel() != Panel::kResistanceReactance) {
      const double v = panel_value(d.panel(), 0, r);
      if (v >= axes.values.low && v <= axes.values.high)
        p = panel_point(l, axes.frequency, axes.values, r.frequency, v);
    }
    page.diamond(p, 6, file);
  }
}

// The legend above the panel: what each line is.
void draw_panel_legend(Page& page, Panel panel, bool several, bool lines, bool apart, double vswr) {
  const ChartLayout& l = page.layout();
  double x = l.panel_left + 12;
  const double y = l.panel_top - 24;
  const auto text = [&](const std::string& t) {
    page.colour(kInk);
    x = page.text(x, y - 4, t, 12, 0, 0.5).x1 + 18;
  };
  const auto swatch = [&](Rgb c, bool dashed, const std::string& t) {
    page.colour(c);
    if (dashed) page.dashes(5, 3);
    page.line({x, y - 4}, {x + 18, y - 4}, 3);
    page.solid();
    x += 24;
    text(t);
  };
  if (panel == Panel::kResistanceReactance && lines) {
    swatch(several ? kInk : kResistanceColour, false, "R");
    swatch(several ? kInk : kReactanceColour, several, "X");
  }
  if (apart) swatch(pale(kInk), false, "pale: not in kelvor's table");
  if (vswr > 0) {
    page.colour(several ? kInk : kCircleColour, 0.25);
    cairo_new_path(page.cr());
    cairo_rectangle(page.cr(), x, y - 10, 18, 12);
    cairo_fill(page.cr());
    x += 24;
    text("VSWR \xE2\x89\xA4 " + tick_text(vswr));
  }
}

void draw_panel(Page& page, const std::vector<PlottedSweep>& sweeps, const PlotOptions& options,
                const PanelAxes& axes) {
  const bool several = sweeps.size() > 1;
  const Panel panel = options.panel;
  draw_panel_frame(page, axes, panel);
  if (options.vswr > 0) {
    for (std::size_t i = 0; i < sweeps.size(); ++i)
      draw_bands(page, axes, sweeps[i].digest, options.vswr,
                 several ? kSweepColours[i] : kCircleColour);
    draw_limit(page, axes, panel, options.vswr);
  }
  bool lines = false, apart = false;
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    const SweepDigest& d = sweeps[i].digest;
    for (std::size_t s = 0; s < d.value_series(); ++s) {
      Rgb c = kSweepColours[i];
      if (!several && panel == Panel::kResistanceReactance)
        c = s == 0 ? kResistanceColour : kReactanceColour;
      if (draw_series(page, axes, d, s, c, several && s == 1)) lines = true;
    }
    apart = apart || d.placed(kApart) != 0;
    draw_panel_marks(page, axes, d, kSweepColours[i]);
  }
  const ChartLayout& l = page.layout();
  if (!lines) {
    page.grey(0.4);
    page.text(l.panel_left + l.panel_width / 2, l.panel_top + l.panel_height / 2,
              panel == Panel::kResistanceReactance ? "no record converts: no R and X to draw"
                                                   : "no record with a frequency to draw",
              13, 0.5, 0.5);
  }
  draw_panel_legend(page, panel, several, lines, apart, options.vswr);
}

// ---- the page -----------------------------------------------------------

std::string chart_caption(const std::vector<PlottedSweep>& sweeps) {
  const auto z0 = [](const SweepDigest& d) { return d.has_reference() ? d.reference_ohms() : 0; };
  for (const PlottedSweep& s : sweeps) {
    if (z0(s.digest) != z0(sweeps.front().digest)) return "Smith chart, each file to its own Z0";
  }
  if (!sweeps.front().digest.has_reference()) return "Smith chart";
  return "Smith chart, Z0 = " + number_text(sweeps.front().digest.reference_ohms()) + " \xCE\xA9";
}

// The lines of the header: the title of one sweep, or a legend of several.
std::vector<HeaderRow> header_rows(Page& page, const std::vector<PlottedSweep>& sweeps) {
  const double width = page.layout().width - 2 * ChartLayout::kMargin;
  std::vector<HeaderRow> rows;
  const auto measure = [&page](double size) {
    return [&page, size](std::string_view t) { return page.text_width(std::string(t), size); };
  };
  if (sweeps.size() == 1) {
    const std::string title = title_of(screen_name_text(sweeps[0].name), sweeps[0].digest);
    for (std::string& line : wrap_text(title, width, measure(14)))
      rows.push_back({{std::move(line), kTitle}});
    return rows;
  }
  // Entries side by side while they fit: a swatch of the file's colour, its name and records;
  // an entry wider than the page has rows of its own.
  constexpr double kSwatch = 24, kGap = 22;
  double x = width;
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    const std::string entry = title_of(screen_name_text(sweeps[i].name), sweeps[i].digest);
    const std::vector<std::string> lines = wrap_text(entry, width - kSwatch, measure(12));
    const double w = kSwatch + page.text_width(lines.empty() ? "" : lines[0], 12);
    if (lines.size() > 1 || x + w > width) {
      rows.emplace_back();
      x = 0;
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k > 0) rows.emplace_back();
      rows.back().push_back({lines[k], k == 0 ? static_cast<int>(i) : kNoSwatch});
    }
    x = lines.size() > 1 ? width : x + w + kGap;
  }
  return rows;
}

void draw_header(Page& page, const std::vector<HeaderRow>& rows) {
  const ChartLayout& l = page.layout();
  double y = l.header_top;
  for (const HeaderRow& row : rows) {
    double x = ChartLayout::kMargin;
    for (const HeaderItem& item : row) {
      page.grey(0.1);
      if (item.colour == kTitle) {
        page.taken().push_back(page.text(x, y, item.text, 14, 0, 0));
        continue;
      }
      if (item.colour >= 0) {
        page.colour(kSweepColours[item.colour]);
        cairo_new_path(page.cr());
        cairo_rectangle(page.cr(), x, y + 1, 16, 10);
        cairo_fill(page.cr());
        page.grey(0.1);
      }
      const Box b = page.text(x + 24, y, item.text, 12, 0, 0);
      page.taken().push_back(b);
      x = b.x1 + 22;
    }
    y += ChartLayout::kHeaderLine;
  }
}

std::vector<NoteLine> note_lines(Page& page, const std::vector<PlottedSweep>& sweeps,
                                 const PlotOptions& options, const PanelAxes& axes) {
  std::vector<NoteLine> lines;
  const double width = page.layout().width - 2 * ChartLayout::kMargin;
  const auto measure = [&page](std::string_view t) { return page.text_width(std::string(t), 11); };
  for (const PlottedSweep& s : sweeps) {
    const std::string prefix = sweeps.size() > 1 ? screen_name_text(s.name) + ": " : "";
    for (const PictureNote& note : notes_of(s.digest, prefix, options.vswr, axes.values)) {
      for (std::string& line : wrap_text(note.text, width, measure))
        lines.push_back({std::move(line), note.about_the_table});
    }
  }
  return lines;
}

void draw_notes(Page& page, const std::vector<NoteLine>& lines) {
  double y = page.layout().notes_top;
  for (const NoteLine& line : lines) {
    if (line.about_the_table)
      page.colour(kStopColour);
    else
      page.grey(0.2);
    page.text(ChartLayout::kMargin, y, line.text, 11, 0, 0);
    y += ChartLayout::kNoteLine;
  }
}

// cairo's writer: the picture's bytes into the output.
cairo_status_t write_to_output(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<kelvor::platform::ReplacingFile*>(closure);
  return out->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string failure(cairo_status_t status, const kelvor::platform::ReplacingFile& out) {
  if (status == CAIRO_STATUS_WRITE_ERROR && out.error() != 0)
    return kelvor::platform::reason_of(out.error());
  return std::string("cairo cannot draw the picture: ") + cairo_status_to_string(status);
}

}  // namespace

PanelAxes panel_axes(const std::vector<PlottedSweep>& sweeps, const PlotOptions& options) {
  bool any = false;
  double fl = 0, fh = 1;
  for (const PlottedSweep& s : sweeps) {
    if (!s.digest.has_frequencies()) continue;
    fl = any ? std::min(fl, s.digest.lowest_frequency()) : s.digest.lowest_frequency();
    fh = any ? std::max(fh, s.digest.highest_frequency()) : s.digest.highest_frequency();
    any = true;
  }
  const std::size_t series = sweeps.front().digest.value_series();
  bool shown = false;
  double vl = 0, vh = 0;
  for (std::size_t k = 0; k < series; ++k) {
    ValueSketch all;
    for (const PlottedSweep& s : sweeps) all.merge(s.digest.values(k));
    const ShownRange r = shown_range(all);
    if (r.empty) continue;
    vl = shown ? std::min(vl, r.low) : r.low;
    vh = shown ? std::max(vh, r.high) : r.high;
    shown = true;
  }
  if (!shown) {
    switch (options.panel) {
      case Panel::kResistanceReactance: vl = 0, vh = 100; break;
      case Panel::kReturnLoss: vl = 0, vh = 30; break;
      case Panel::kVswr: vl = 1, vh = 10; break;
    }
  }
  // The limit of the circle is on the axis of return loss or VSWR.
  if (options.vswr > 0 && options.panel != Panel::kResistanceReactance) {
    const double limit =
        options.panel == Panel::kVswr ? options.vswr : return_loss_db(size_of_vswr(options.vswr));
    vl = std::min(vl, limit);
    vh = std::max(vh, limit);
  }
  return {axis_for(fl, fh), axis_for(vl, vh)};
}

bool draw_picture(const std::vector<PlottedSweep>& sweeps, const PlotOptions& options,
                  PictureFormat format, kelvor::platform::ReplacingFile& out, std::string& error,
                  PictureReport* report) {
  if (sweeps.empty() || sweeps.size() > kMostSweeps) {
    error = "a picture draws 1 to " + std::to_string(kMostSweeps) + " files";
    return false;
  }
  if (format == PictureFormat::kUnknown) {
    error = "the picture's name ends in neither .svg, .png nor .pdf";
    return false;
  }
  // The header and the notes, measured on a page of their own, decide the page's size.
  const PanelAxes axes = panel_axes(sweeps, options);
  std::vector<HeaderRow> rows;
  std::vector<NoteLine> notes;
  {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    const ChartLayout plain;
    Page measuring(cr, plain);
    rows = header_rows(measuring, sweeps);
    notes = note_lines(measuring, sweeps, options, axes);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    if (status != CAIRO_STATUS_SUCCESS) {
      error = failure(status, out);
      return false;
    }
  }
  const ChartLayout layout = layout_for(rows.size(), notes.size());
  if (report != nullptr) {
    report->layout = layout;
    for (const NoteLine& line : notes) report->notes.push_back(line.text);
  }

  cairo_surface_t* surface = nullptr;
  switch (format) {
    case PictureFormat::kSvg:
      surface =
          cairo_svg_surface_create_for_stream(write_to_output, &out, layout.width, layout.height);
      break;
    case PictureFormat::kPdf:
      surface =
          cairo_pdf_surface_create_for_stream(write_to_output, &out, layout.width, layout.height);
      break;
    case PictureFormat::kPng:
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(layout.width),
                                           static_cast<int>(std::ceil(layout.height)));
      break;
    case PictureFormat::kUnknown: break;
  }
  cairo_t* cr = cairo_create(surface);
  Page page(cr, layout, format == PictureFormat::kPng);
  // An error of cairo's stays with the context and makes every later call do nothing: each
  // step below is taken only while none has happened.
  bool drawn = page.ok();
  if (drawn) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw_header(page, rows);
    draw_smith_grid(page, chart_caption(sweeps));
    if (options.vswr > 0) draw_vswr_circle(page, options.vswr);
    drawn = page.ok();
  }
  for (std::size_t i = 0; drawn && i < sweeps.size(); ++i)
    drawn = draw_smith_sweep(page, sweeps[i].digest, kSweepColours[i]) && page.ok();
  if (drawn) {
    std::vector<Mark> marks;
    for (std::size_t i = 0; i < sweeps.size(); ++i)
      draw_marks(page, sweeps[i].digest, kSweepColours[i], marks);
    draw_labels(page, marks, report != nullptr ? &report->labels : nullptr);
    drawn = page.ok();
  }
  if (drawn) {
    draw_panel(page, sweeps, options, axes);
    draw_notes(page, notes);
    drawn = page.ok();
  }
  cairo_status_t status = cairo_status(cr);
  // An image that could not be made fails as cairo's own would.
  if (status == CAIRO_STATUS_SUCCESS && !drawn) status = CAIRO_STATUS_NO_MEMORY;
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) {
    if (format == PictureFormat::kPng) {
      status = cairo_surface_write_to_png_stream(surface, write_to_output, &out);
    } else {
      cairo_surface_finish(surface);
      status = cairo_surface_status(surface);
    }
  }
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = failure(status, out);
    return false;
  }
  return true;
}

}  // namespace gamtool
