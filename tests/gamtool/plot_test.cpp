// The picture: its geometry by tables, and the files themselves read back by
// real renderers (cairo's PNG reader, rsvg-convert, pdftoppm), with the marks
// of the sweep found at the coordinates their reflection coefficients give.
#include "gamtool/plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gamtool/chart.h"
#include "gamtool/support.h"

namespace gamtool::test {
namespace {

// Checks the chart twice: first the pure geometry by tables, then the drawn pictures, where the
// same smith_point tells which pixel to look at. The second check therefore leans on the first.
// Pixel y grows downwards, so a positive imaginary part must give a smaller y.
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
  // Both ends are rounded outwards to a whole step and carry a tick: -86.6 to 166.2 becomes -100
  // to 200 in steps of 50, which makes 7 ticks. A range of no width is widened, 50 to 45..55 and 0
  // to -1..1, since it could not be scaled otherwise.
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
  // The low end of both axes is the lower left corner, and its y is top plus height because y runs
  // down the page.
  const Point2 corner = panel_point(l, f, v, 0, -10);
  EXPECT_EQ(corner.x, l.panel_left);
  EXPECT_EQ(corner.y, l.panel_top + l.panel_height);
}

TEST(ChartGeometry, SweepInFrequencyOrderWithTheUnconvertibleLeftOut) {
  use_arithmetic_of_the_run();
  // The records stand out of order on purpose: the points come back by frequency but keep their
  // record number in the file, here 2, 4, 1.
  const Sweep s = sweep_of(read_gam("50\r\n300,0.5,90\r\n100,0.5,0\r\n200,1,0\r\n150,0,0\r\n"));
  ASSERT_EQ(s.points.size(), 3u);
  EXPECT_EQ(s.points[0].record, 2u);
  EXPECT_EQ(s.points[1].record, 4u);
  EXPECT_EQ(s.points[2].record, 1u);
  // Gamma from the single angle the computation works with, a little past 90 degrees.
  EXPECT_EQ(s.points[2].gamma_re, 0.5 * std::cos(static_cast<double>(s.points[2].angle_radians)));
  // The double nearest to a quarter turn has a tiny positive cosine, so the negative sign shows
  // that the angle went through a single.
  EXPECT_LT(s.points[2].gamma_re, 0);
  // Exact arithmetic gives 50 * 0.75 / 1.25 = 30. The value here is eight steps of a single lower
  // and pins the rounding of the run's arithmetic.
  EXPECT_EQ(s.points[2].r, 29.999984741210938f);
  ASSERT_EQ(s.left_out.size(), 1u);
  EXPECT_EQ(s.left_out[0], "record 3 (200 MHz): Overflow");
}

// Owns the surface and releases it at the end of its scope, so it is used in place and not passed
// about. A file that cannot be read still yields a surface, one in an error state, which is why
// ok() must be asked before at().
struct Pixels {
  cairo_surface_t* surface;
  explicit Pixels(const std::string& png)
      : surface(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Pixels() { cairo_surface_destroy(surface); }
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  Rgb at(double x, double y) const {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The stride counts bytes, so the row is found on the byte pointer before the cast to 32-bit
    // pixels. Each pixel is one word with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
    // 7; the fractions of x and y are cut off.
    const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y) * stride) +
                     static_cast<int>(x);
    return {static_cast<int>((*px >> 16) & 0xFF), static_cast<int>((*px >> 8) & 0xFF),
            static_cast<int>(*px & 0xFF)};
  }
};

// The three channel differences are added up: 13 in each gives 39 and passes, one more fails. This
// leaves room for the renderers' own rounding and smoothing.
bool near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 40;
}

std::string text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST(PlotCommand, RenderersFindTheMarksWhereGammaPutsThem) {
  use_arithmetic_of_the_run();
  StartFolder dir;
  const std::string input = "50\r\n100,0.5,60\r\n200,0.7,-30\r\n300,0.3,-150\r\n400,1,0\r\n";
  dir.write("sweep.gam", input);
  const Sweep sweep = sweep_of(read_gam(input));
  const ChartLayout layout;
  const Point2 first =
      smith_point(layout, sweep.points.front().gamma_re, sweep.points.front().gamma_im);
  const Point2 middle = smith_point(layout, sweep.points[1].gamma_re, sweep.points[1].gamma_im);
  // The 400 MHz record never becomes a point, so the last mark is that of 300 MHz.
  const Point2 last =
      smith_point(layout, sweep.points.back().gamma_re, sweep.points.back().gamma_im);

  struct Renderer {
    const char* picture;
    std::string command;  // makes page.png from the picture; empty: the picture is the PNG
  };
  std::vector<Renderer> renderers = {{"chart.png", ""}};
  if (std::string(GAMTOOL_RSVG_CONVERT).empty() || std::string(GAMTOOL_PDFTOPPM).empty()) {
    // A missing renderer fails the test instead of skipping it, but the PNG is still checked.
    ADD_FAILURE() << "rsvg-convert and pdftoppm are needed (librsvg2-bin, poppler-utils)";
  } else {
    // At 72 dots per inch a point is one pixel, so layout coordinates serve as pixel coordinates
    // in all three pictures.
    renderers.push_back(
        {"chart.svg", std::string(GAMTOOL_RSVG_CONVERT) + " -d 72 -p 72 chart.svg -o page.png"});
    // With -singlefile the output is page.png, without a page number in its name.
    renderers.push_back(
        {"chart.pdf", std::string(GAMTOOL_PDFTOPPM) + " -r 72 -png -singlefile chart.pdf page"});
  }
  for (const Renderer& r : renderers) {
    SCOPED_TRACE(r.picture);
    const ToolResult t = run_gamtool(dir.path(), {"plot", "-o", r.picture, "sweep.gam"});
    ASSERT_EQ(t.exit_code, 0) << t.err;
    std::string png = (dir.path() / r.picture).string();
    if (!r.command.empty()) {
      const std::string command =
          "cd '" + dir.path().string() + "' && " + r.command + " 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << r.command;
      png = (dir.path() / "page.png").string();
    }
    const Pixels page(png);
    ASSERT_TRUE(page.ok());
    // A page drawn at another scale would put every mark elsewhere, and this line tells that apart
    // from a wrong mark.
    EXPECT_EQ(cairo_image_surface_get_width(page.surface), static_cast<int>(layout.width));
    EXPECT_TRUE(near(page.at(first.x, first.y), kFirstColour)) << text(page.at(first.x, first.y));
    EXPECT_TRUE(near(page.at(last.x, last.y), kLastColour)) << text(page.at(last.x, last.y));
    EXPECT_TRUE(near(page.at(middle.x, middle.y), kSweepColour))
        << text(page.at(middle.x, middle.y));
    // The open circuit at 400 MHz is left out: nothing drawn at Gamma = 1 but the chart's own
    // lines.
    const Point2 open = smith_point(layout, 0.985, 0.0);
    // The sample lies at 0.985, just inside the rim, where a mark centred at 1 would reach but the
    // outer circle does not.
    EXPECT_FALSE(near(page.at(open.x, open.y), kSweepColour));
    // Without this a renderer that wrote nothing could pass on the page of the one before it.
    std::filesystem::remove(dir.path() / "page.png");
  }
  EXPECT_TRUE(dir.exists("chart.svg"));
  EXPECT_EQ(run_gamtool(dir.path(), {"plot", "-o", "chart.gif", "sweep.gam"}).exit_code, 2);
  // Without -o the picture takes the input's name and is an SVG.
  EXPECT_EQ(run_gamtool(dir.path(), {"plot", "sweep.gam"}).exit_code, 0);
  EXPECT_TRUE(dir.exists("sweep.svg"));
}

}  // namespace
}  // namespace gamtool::test
