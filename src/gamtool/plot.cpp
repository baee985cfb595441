#include "gamtool/plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "gamtool/check.h"

namespace gamtool {

namespace {

constexpr double kPi = std::numbers::pi;

void colour(cairo_t* cr, Rgb c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void text_at(cairo_t* cr, double x, double y, const std::string& text, double size,
             double align_x = 0, double align_y = 0) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  cairo_move_to(cr, x - e.width * align_x - e.x_bearing, y - e.height * align_y - e.y_bearing);
  cairo_show_text(cr, text.c_str());
}

std::string tick_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// The records joined by a line in frequency order, and a dot of the radius
// at each, where place puts them on the page.
template <class Place>
void draw_trace(cairo_t* cr, const Sweep& sweep, double dot, Place place) {
  bool first = true;
  for (const SweepPoint& s : sweep.points) {
    const Point2 p = place(s);
    if (first)
      cairo_move_to(cr, p.x, p.y);
    else
      cairo_line_to(cr, p.x, p.y);
    first = false;
  }
  cairo_stroke(cr);
  for (const SweepPoint& s : sweep.points) {
    const Point2 p = place(s);
    cairo_arc(cr, p.x, p.y, dot, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

void draw_smith(cairo_t* cr, const ChartLayout& l, const Sweep& sweep) {
  const double cx = l.smith_cx, cy = l.smith_cy, rad = l.smith_radius;
  const double r_values[] = {0.2, 0.5, 1, 2, 5};
  const double x_values[] = {0.2, 0.5, 1, 2, 5};
  // The grid, clipped to the unit circle.
  cairo_save(cr);
  cairo_arc(cr, cx, cy, rad, 0, 2 * kPi);
  cairo_clip(cr);
  cairo_set_line_width(cr, 0.7);
  cairo_set_source_rgb(cr, 0.72, 0.72, 0.72);
  for (double r : r_values) {
    // Constant resistance r: centre r/(1+r), radius 1/(1+r).
    const Point2 c = smith_point(l, r / (1 + r), 0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, rad / (1 + r), 0, 2 * kPi);
  }
  for (double x : x_values) {
    // Constant reactance +-x: centre 1 +- j/x, radius 1/x.
    for (double s : {1.0, -1.0}) {
      const Point2 c = smith_point(l, 1, s / x);
      cairo_new_sub_path(cr);
      cairo_arc(cr, c.x, c.y, rad / x, 0, 2 * kPi);
    }
  }
  cairo_move_to(cr, cx - rad, cy);
  cairo_line_to(cr, cx + rad, cy);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_set_line_width(cr, 1.2);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_arc(cr, cx, cy, rad, 0, 2 * kPi);
  cairo_stroke(cr);

  // Labels: r on the real axis, x where its arc meets the unit circle.
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  text_at(cr, cx - rad + 3, cy - 3, "0", 10, 0, 1);
  for (double r : r_values) {
    const Point2 p = smith_point(l, (r - 1) / (r + 1), 0);
    text_at(cr, p.x + 2, p.y - 2, tick_text(r), 10, 0, 1);
  }
  for (double x : x_values) {
    for (double s : {1.0, -1.0}) {
      // Gamma = (jx - 1) / (jx + 1) lies on the unit circle.
      const double d = 1 + x * x;
      const double re = (x * x - 1) / d, im = s * 2 * x / d;
      const Point2 p = smith_point(l, re * 1.07, im * 1.07);
      text_at(cr, p.x, p.y, (s > 0 ? "+j" : "\xE2\x88\x92j") + tick_text(x), 10, 0.5, 0.5);
    }
  }
  text_at(cr, cx, cy + rad + 38, "Smith chart, Z0 = " + number_text(sweep.reference) + " \xCE\xA9",
          13, 0.5, 0.5);

  if (sweep.points.empty()) return;
  // The sweep, joined in frequency order, a dot per record.
  colour(cr, kSweepColour);
  cairo_set_line_width(cr, 1.4);
  draw_trace(cr, sweep, 2.5,
             [&](const SweepPoint& s) { return smith_point(l, s.gamma_re, s.gamma_im); });
  // The first and the last point, marked and named by frequency.
  const auto mark = [&](const SweepPoint& s, Rgb c, const char* which) {
    const Point2 p = smith_point(l, s.gamma_re, s.gamma_im);
    colour(cr, c);
    cairo_arc(cr, p.x, p.y, 6, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, p.x, p.y, 6, 0, 2 * kPi);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    colour(cr, c);
    text_at(cr, p.x + 9, p.y - 9, std::string(which) + " " + number_text(s.frequency) + " MHz", 12,
            0, 0.5);
  };
  mark(sweep.points.front(), kFirstColour, "first");
  if (sweep.points.size() > 1) mark(sweep.points.back(), kLastColour, "last");
}

void draw_panel(cairo_t* cr, const ChartLayout& l, const Sweep& sweep) {
  double fmin = 0, fmax = 1, vmin = 0, vmax = 1;
  if (!sweep.points.empty()) {
    fmin = fmax = sweep.points.front().frequency;
    vmin = vmax = sweep.points.front().r;
    for (const SweepPoint& s : sweep.points) {
      fmin = std::min<double>(fmin, s.frequency);
      fmax = std::max<double>(fmax, s.frequency);
      vmin = std::min({vmin, static_cast<double>(s.r), static_cast<double>(s.x)});
      vmax = std::max({vmax, static_cast<double>(s.r), static_cast<double>(s.x)});
    }
  }
  const Axis fa = axis_for(fmin, fmax), va = axis_for(vmin, vmax);
  // Grid and ticks.
  cairo_set_line_width(cr, 0.6);
  for (double t : fa.ticks) {
    const Point2 p = panel_point(l, fa, va, t, va.low);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_move_to(cr, p.x, l.panel_top);
    cairo_line_to(cr, p.x, l.panel_top + l.panel_height);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    text_at(cr, p.x, p.y + 6, tick_text(t), 10, 0.5, 0);
  }
  for (double t : va.ticks) {
    const Point2 p = panel_point(l, fa, va, fa.low, t);
    cairo_set_source_rgb(cr, t == 0 ? 0.55 : 0.85, t == 0 ? 0.55 : 0.85, t == 0 ? 0.55 : 0.85);
    cairo_move_to(cr, l.panel_left, p.y);
    cairo_line_to(cr, l.panel_left + l.panel_width, p.y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    text_at(cr, p.x - 6, p.y, tick_text(t), 10, 1, 0.5);
  }
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, l.panel_left, l.panel_top, l.panel_width, l.panel_height);
  cairo_stroke(cr);
  text_at(cr, l.panel_left + l.panel_width / 2, l.panel_top + l.panel_height + 32,
          "frequency (MHz)", 12, 0.5, 0);
  cairo_save(cr);
  cairo_translate(cr, l.panel_left - 62, l.panel_top + l.panel_height / 2);
  cairo_rotate(cr, -kPi / 2);
  text_at(cr, 0, 0, "ohms", 12, 0.5, 0.5);
  cairo_restore(cr);

  // R and X, each joined in frequency order.
  const auto line = [&](Rgb c, bool resistance) {
    colour(cr, c);
    cairo_set_line_width(cr, 1.6);
    draw_trace(cr, sweep, 2.2, [&](const SweepPoint& s) {
      return panel_point(l, fa, va, s.frequency, resistance ? s.r : s.x);
    });
  };
  line(kResistanceColour, true);
  line(kReactanceColour, false);
  // The legend.
  const double lx = l.panel_left + 12, ly = l.panel_top - 24;
  colour(cr, kResistanceColour);
  cairo_rectangle(cr, lx, ly - 5, 18, 3);
  cairo_fill(cr);
  text_at(cr, lx + 24, ly - 4, "R", 12, 0, 0.5);
  colour(cr, kReactanceColour);
  cairo_rectangle(cr, lx + 60, ly - 5, 18, 3);
  cairo_fill(cr);
  text_at(cr, lx + 84, ly - 4, "X", 12, 0, 0.5);
}

void draw_page(cairo_t* cr, const ChartLayout& l, const Sweep& sweep, const std::string& title) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  text_at(cr, 20, 16, title + ": " + std::to_string(sweep.points.size()) + " records", 14, 0, 0);
  draw_smith(cr, l, sweep);
  draw_panel(cr, l, sweep);
  // The records kelvor cannot convert, and why the reading ended early.
  std::string note;
  if (!sweep.left_out.empty()) {
    note = "left out, kelvor cannot convert them: ";
    for (std::size_t i = 0; i < sweep.left_out.size() && i < 6; ++i)
      note += (i ? "; " : "") + sweep.left_out[i];
    if (sweep.left_out.size() > 6)
      note += "; and " + std::to_string(sweep.left_out.size() - 6) + " more";
  }
  if (!sweep.reading_end.empty()) note += (note.empty() ? "" : ". ") + sweep.reading_end;
  if (!note.empty()) {
    colour(cr, kLastColour);
    text_at(cr, 20, l.height - 14, note, 11, 0, 1);
  }
}

}  // namespace

PictureFormat picture_format_of(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return PictureFormat::kUnknown;
  std::string suffix = path.substr(dot + 1);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (suffix == "svg") return PictureFormat::kSvg;
  if (suffix == "png") return PictureFormat::kPng;
  if (suffix == "pdf") return PictureFormat::kPdf;
  return PictureFormat::kUnknown;
}

namespace {

// cairo's writer: the picture's bytes into the output.
cairo_status_t write_to_output(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<kelvor::platform::ReplacingFile*>(closure);
  return out->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

bool draw_sweep(const Sweep& sweep, const std::string& title, PictureFormat format,
                kelvor::platform::ReplacingFile& out, std::string& error) {
  const ChartLayout layout;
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
                                           static_cast<int>(layout.height));
      break;
    case PictureFormat::kUnknown:
      error = "the picture's name ends in neither .svg, .png nor .pdf";
      return false;
  }
  cairo_t* cr = cairo_create(surface);
  draw_page(cr, layout, sweep, title);
  cairo_destroy(cr);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (format == PictureFormat::kPng) {
    status = cairo_surface_write_to_png_stream(surface, write_to_output, &out);
  } else {
    cairo_surface_finish(surface);
    status = cairo_surface_status(surface);
  }
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = out.error() != 0 ? kelvor::platform::reason_of(out.error())
                             : cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace gamtool
