// The picture drawn from real files and read back by real renderers (cairo's
// PNG reader, rsvg-convert, pdftoppm): the marks found at the coordinates
// their reflection coefficients and values give, for the files that once
// gave a blank, an empty or a misleading picture.
#include "gamtool/plot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "gamtool/chart.h"
#include "gamtool/digest_support.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its font cache for the life of the process, which cairo
// asks it for when it draws text: not a leak of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace gamtool::test {
namespace {

struct Pixels {
  cairo_surface_t* surface;
  explicit Pixels(const std::string& png)
      : surface(cairo_image_surface_create_from_png(png.c_str())) {}
  ~Pixels() { cairo_surface_destroy(surface); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  Rgb at(double x, double y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) {
      ADD_FAILURE() << x << "," << y << " is off the page";
      return {0, 0, 0};
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y) * stride) +
                     static_cast<int>(x);
    return {static_cast<int>((*px >> 16) & 0xFF), static_cast<int>((*px >> 8) & 0xFF),
            static_cast<int>(*px & 0xFF)};
  }
  Rgb at(Point2 p) const { return at(p.x, p.y); }
  // The darkest pixel within a pixel of p: a thin line's own colour, where its edges blend.
  Rgb darkest(Point2 p) const {
    Rgb d = at(p);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        const Rgb c = at(p.x + dx, p.y + dy);
        if (c.r + c.g + c.b < d.r + d.g + d.b) d = c;
      }
    return d;
  }
};

bool near(Rgb a, Rgb b, int within = 40) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < within;
}
bool white(Rgb a) { return a.r > 245 && a.g > 245 && a.b > 245; }

std::string text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The picture as a PNG of one pixel a point: itself, or drawn from it by the
// renderers into page.png beside it.
std::string png_of(const std::filesystem::path& picture) {
  if (picture.extension() == ".png") return picture;
  const std::string path = picture.string(), page = (picture.parent_path() / "page").string();
  const std::string command =
      picture.extension() == ".svg"
          ? std::string(GAMTOOL_RSVG_CONVERT) + " -d 72 -p 72 '" + path + "' -o '" + page + ".png'"
          : std::string(GAMTOOL_PDFTOPPM) + " -r 72 -png -singlefile '" + path + "' '" + page + "'";
  EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
  return page + ".png";
}

// The files of a picture, by their names (any bytes) and contents, read and
// drawn as plot draws them, and the picture as a PNG to look at.
class Drawing {
 public:
  Drawing(const std::vector<std::pair<std::string, std::string>>& files, PlotOptions options,
          const char* suffix = "png")
      : options_(std::move(options)) {
    use_arithmetic_of_the_run();
    for (const auto& [name, bytes] : files) {
      dir_.write(name, bytes);
      PlottedSweep s;
      std::string reason;
      EXPECT_TRUE(read_sweep((dir_.path() / name).string(), options_, s, reason)) << reason;
      s.name = name;
      sweeps_.push_back(std::move(s));
    }
    picture_ = (dir_.path() / (std::string("chart.") + suffix)).string();
    kelvor::platform::ReplacingFile out;
    EXPECT_TRUE(out.open(picture_));
    std::string error;
    drawn_ = draw_picture(sweeps_, options_, picture_format_of(picture_), out, error, &report_);
    EXPECT_TRUE(drawn_) << error;
    EXPECT_TRUE(out.commit());
  }
  explicit Drawing(const std::string& bytes, PlotOptions options = {}, const char* suffix = "png")
      : Drawing({{"sweep.gam", bytes}}, std::move(options), suffix) {}

  std::string png() const { return png_of(picture_); }
  const std::vector<PlottedSweep>& sweeps() const { return sweeps_; }
  const SweepDigest& digest(std::size_t i = 0) const { return sweeps_[i].digest; }
  const std::vector<PlacedLabel>& labels() const { return report_.labels; }
  const PictureReport& report() const { return report_; }
  const std::string& picture() const { return picture_; }
  PanelAxes axes() const { return panel_axes(sweeps_, options_); }
  Point2 chart(const DrawnRecord& r) const {
    double re = r.gamma_re, im = r.gamma_im;
    on_chart(re, im);
    return smith_point(layout(), re, im);
  }
  Point2 panel(double f, double v) const {
    const PanelAxes a = axes();
    return panel_point(layout(), a.frequency, a.values, f, v);
  }
  const ChartLayout& layout() const { return report_.layout; }

 private:
  StartFolder dir_;
  PlotOptions options_;
  std::vector<PlottedSweep> sweeps_;
  PictureReport report_;
  std::string picture_;
  bool drawn_ = false;
};

bool renderers_installed() {
  return !std::string(GAMTOOL_RSVG_CONVERT).empty() && !std::string(GAMTOOL_PDFTOPPM).empty();
}

const DrawnRecord& record(const SweepDigest& d, std::uint64_t number) {
  for (const DrawnRecord& r : d.kept())
    if (r.number == number) return r;
  ADD_FAILURE() << "no record " << number;
  return d.kept().front();
}

TEST(PlotPicture, EveryFormatShowsTheMarksWhereGammaPutsThem) {
  if (!renderers_installed()) GTEST_SKIP() << "rsvg-convert and pdftoppm are needed";
  // Record 4, the open circuit, stops kelvor's run: on the chart at the rim, as the stop.
  const std::string input = "50\r\n100,0.5,60\r\n200,0.7,-30\r\n300,0.3,-150\r\n400,1,0\r\n";
  for (const char* format : {"png", "svg", "pdf"}) {
    SCOPED_TRACE(format);
    const Drawing d(input, {}, format);
    const Pixels page(d.png());
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.width(), static_cast<int>(d.layout().width));
    const auto expect = [&](Point2 p, Rgb c) {
      EXPECT_TRUE(near(page.at(p), c)) << text(page.at(p)) << " at " << p.x << "," << p.y;
    };
    expect(d.chart(record(d.digest(), 1)), kFirstColour);
    expect(d.chart(record(d.digest(), 2)), kSweepColour);
    expect(d.chart(record(d.digest(), 3)), kLastColour);
    expect(smith_point(d.layout(), 1, 0), kStopColour);
    // R and X of the table's records on the panel.
    const DrawnRecord& two = record(d.digest(), 2);
    expect(d.panel(two.frequency, two.r), kResistanceColour);
    expect(d.panel(two.frequency, two.x), kReactanceColour);
    // Nothing of the drawing strays from the marks: the red of the last mark lies within the
    // mark and its label, in every format (a path of text joined to the next arc once drew a
    // sliver across the chart).
    Box last_label{0, 0, 0, 0};
    for (const PlacedLabel& l : d.labels())
      if (l.text.rfind("last ", 0) == 0) last_label = l.box;
    const Point2 last = d.chart(record(d.digest(), 3));
    for (int y = 0; y < page.height(); ++y) {
      for (int x = 0; x < d.layout().panel_left - 40; ++x) {
        if (!near(page.at(x, y), kLastColour, 60)) continue;
        const bool in_mark = std::hypot(x + 0.5 - last.x, y + 0.5 - last.y) < 8;
        const bool in_label = x >= last_label.x0 - 2 && x <= last_label.x1 + 2 &&
                              y >= last_label.y0 - 2 && y <= last_label.y1 + 2;
        EXPECT_TRUE(in_mark || in_label) << "red at " << x << "," << y;
        if (!in_mark && !in_label) return;
      }
    }
  }
}

TEST(PlotPicture, FilesThatOnceGaveAnEmptyOrAMisleadingPicture) {
  // The open standard: every record at G = 1, all of them on the chart, at the rim.
  {
    std::string open = "50\r\n";
    for (int i = 0; i < 5; ++i) open += std::to_string(500000 + 625 * i) + ",1,0\r\n";
    const Drawing d(open);
    const Pixels page(d.png());
    EXPECT_EQ(d.digest().placed(), 5u);
    EXPECT_TRUE(near(page.at(smith_point(d.layout(), 1, 0)), kStopColour));
  }
  // Record 3 stops kelvor's table: records 4 to 7 are drawn pale, joined in frequency order.
  {
    const Drawing d(
        "50\r\n100,.5,30\r\n200,.6,40\r\n300,1,0\r\n400,.5,10\r\n500,.55,-20\r\n600,.4,-60\r\n"
        "700,.3,-90\r\n");
    const Pixels page(d.png());
    const Point2 a = d.chart(record(d.digest(), 6)), b = d.chart(record(d.digest(), 7));
    const Point2 between{(a.x + b.x) / 2, (a.y + b.y) / 2};
    EXPECT_TRUE(near(page.darkest(between), pale(kSweepColour), 60)) << text(page.darkest(between));
    const DrawnRecord& six = record(d.digest(), 6);
    EXPECT_TRUE(near(page.at(d.panel(six.frequency, six.r)), pale(kResistanceColour), 60));
    // The table's own records stay in their colour.
    const DrawnRecord& two = record(d.digest(), 2);
    EXPECT_TRUE(near(page.at(d.panel(two.frequency, two.r)), kResistanceColour));
  }
  // |G| > 1: on the rim, not beyond it; nothing of the sweep outside the chart.
  {
    const Drawing d("50\r\n100,.5,30\r\n200,1.3,45\r\n300,.5,-30\r\n");
    const Pixels page(d.png());
    const double side = std::sqrt(0.5);
    EXPECT_TRUE(near(page.at(smith_point(d.layout(), 0.995 * side, 0.995 * side)), kSweepColour));
    EXPECT_TRUE(white(page.at(smith_point(d.layout(), 1.3 * side, 1.3 * side))));
  }
  // A record near the open circuit among ordinary ones: the axis shows the ordinary R and X, the
  // one far beyond is cut off at the frame.
  {
    std::string bytes = "50\r\n";
    for (int i = 0; i < 20; ++i)
      bytes += std::to_string(100 + 10 * i) + ",.4," + std::to_string(-90 + 9 * i) + "\r\n";
    bytes += "305,.99999,.001\r\n";
    const Drawing d(bytes);
    EXPECT_LT(d.axes().values.high, 200);
    const Pixels page(d.png());
    const DrawnRecord& r = record(d.digest(), 10);
    EXPECT_TRUE(near(page.at(d.panel(r.frequency, r.r)), kResistanceColour));
    EXPECT_TRUE(near(page.at(d.panel(r.frequency, r.x)), kReactanceColour));
  }
}

TEST(PlotPicture, NamesThatAreNotUtf8AndNotesLongerThanThePage) {
  // Latin-1 e acute in the names: once a white picture; now the charts, the legend and notes that
  // name the files.  The second name is long: each of its notes is longer than a line of the page.
  const std::string name = "caf\xE9.GAM", long_name = std::string(150, 'n') + "\xE9.GAM";
  std::string bytes = "50\r\n100,.5,30\r\n";
  for (int i = 0; i < 6; ++i) bytes += std::to_string(502500 + i) + ",1E39,0\r\n";
  const Drawing d({{name, bytes}, {long_name, bytes}}, {});
  const Pixels page(d.png());
  ASSERT_TRUE(page.ok());
  EXPECT_FALSE(white(page.at(smith_point(d.layout(), 0, 1))));  // the rim
  bool legend = false;
  for (int x = 50; x < 200 && !legend; ++x)
    for (int y = 16; y < 30 && !legend; ++y) legend = !white(page.at(x, y));
  EXPECT_TRUE(legend);
  // Every line of the notes is within the page's width, and the last within its height; nothing
  // is drawn in the margin at the right.
  const auto& notes = d.report().notes;
  ASSERT_GE(notes.size(), 6u);
  EXPECT_EQ(notes[0].rfind("caf\xCE\x98.GAM: kelvor's table stops at record 2", 0), 0u);
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  for (const std::string& line : notes) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, line.c_str(), &e);
    EXPECT_LE(e.width, d.layout().width - 2 * ChartLayout::kMargin) << line;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  EXPECT_LE(d.layout().notes_top + notes.size() * ChartLayout::kNoteLine, page.height());
  for (int y = 0; y < page.height(); ++y)
    for (int x = page.width() - 8; x < page.width(); ++x)
      ASSERT_TRUE(white(page.at(x, y))) << x << "," << y;
  // The last line of the notes is drawn.
  bool ink = false;
  const int last =
      static_cast<int>(d.layout().notes_top + (notes.size() - 1) * ChartLayout::kNoteLine);
  for (int y = last; y < last + 10 && !ink; ++y)
    for (int x = 20; x < 200 && !ink; ++x) ink = !white(page.at(x, y));
  EXPECT_TRUE(ink);
}

TEST(PlotPicture, LabelsDoNotCollide) {
  // The sample's first and last points near the chart's labels, and markers beside them.
  PlotOptions options;
  options.markers = {14.05, 14.1, 14.15, 14.25};
  const Drawing d(
      "50\r\n14.0,.5,0\r\n14.05,.45,-12.5\r\n14.1,.5,90\r\n14.15,.32,135\r\n14.2,.2,-45\r\n"
      "14.25,.05,170\r\n14.3,.61,-98.4\r\n",
      options);
  ASSERT_EQ(d.labels().size(), 7u);  // first, last, least, four markers
  for (std::size_t i = 0; i < d.labels().size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(d.labels()[i].box.overlaps(d.labels()[j].box))
          << d.labels()[i].text << " / " << d.labels()[j].text;
  // One record: a first mark and no last.
  const Drawing one("50\r\n14.2,.3,45\r\n");
  ASSERT_EQ(one.labels().size(), 2u);
  EXPECT_EQ(one.labels()[0].text, "first 14.2 MHz");
}

TEST(PlotPicture, ManyRecordsGiveAPictureOfTheSameSize) {
  // A sweep of n records round a circle, in an order that is not that of the frequencies.
  const auto circle = [](std::size_t n) {
    std::string bytes = "50\r\n";
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = i * 7919 % n;
      bytes += std::to_string(100 + k) + ",.5," + std::to_string(k * 360.0 / n) + "\r\n";
    }
    return bytes;
  };
  const Drawing few(circle(10), {}, "svg"), kept(circle(SweepDigest::kKeptRecords), {}, "svg");
  const Drawing small(circle(3000), {}, "svg"), large(circle(30000), {}, "svg");
  const auto size = [](const Drawing& d) { return std::filesystem::file_size(d.picture()); };
  EXPECT_LT(size(large), 2 * size(small));
  EXPECT_LT(size(large), 2'000'000u);
  EXPECT_LT(size(kept), 2'000'000u);
  // No element of the picture for each record: a path for all the dots of a kind, one image for
  // all the cells of the chart.
  const auto paths = [](const Drawing& d) {
    std::ifstream f(d.picture());
    const std::string svg{std::istreambuf_iterator<char>(f), {}};
    std::size_t n = 0;
    for (std::size_t at = svg.find("<path"); at != std::string::npos;
         at = svg.find("<path", at + 1))
      ++n;
    return n;
  };
  EXPECT_LE(paths(kept), paths(few) + 10);
  EXPECT_LE(paths(large), paths(few) + 60);
  // Still the shape: the circle of |G| = 0.5, and nothing at the centre.
  const Pixels page(large.png());
  EXPECT_TRUE(near(page.at(smith_point(large.layout(), 0, 0.5)), kSweepColour, 80));
  EXPECT_TRUE(near(page.at(smith_point(large.layout(), -0.5, 0)), kSweepColour, 80));
  EXPECT_FALSE(near(page.at(smith_point(large.layout(), 0.05, 0.05)), kSweepColour, 80));
}

TEST(PlotPicture, TheVswrCircleItsBandsAndSeveralFiles) {
  PlotOptions options;
  options.vswr = 2;
  options.panel = Panel::kReturnLoss;
  // |G| 0.6 down to 0 and back: inside VSWR 2 (|G| <= 1/3) from 15.5 to 24.5 MHz.
  std::string a = "50\r\n", b = "75\r\n";
  for (int f = 10; f <= 30; ++f) {
    a += std::to_string(f) + "," + std::to_string(std::fabs(f - 20) * 0.06) + ",45\r\n";
    b += std::to_string(f) + ",.5," + std::to_string(f * 10) + "\r\n";
  }
  const Drawing d({{"A.GAM", a}, {"B.GAM", b}}, options);
  const Pixels page(d.png());
  // The circle of |G| = 1/3 on the chart, dashed: many of its points are drawn.
  int on = 0;
  for (int k = 0; k < 36; ++k) {
    const double t = k * 10 * 3.14159265358979 / 180;
    on += near(page.at(smith_point(d.layout(), std::cos(t) / 3, std::sin(t) / 3)), kCircleColour,
               120);
  }
  EXPECT_GT(on, 12);
  // The band shaded in the first file's colour; none where neither file is inside.
  const double y = d.layout().panel_top + 5;
  const Rgb inside = page.at(d.panel(21, 0).x, y), outside = page.at(d.panel(11, 0).x, y);
  EXPECT_FALSE(white(inside)) << text(inside);
  EXPECT_GT(inside.b, inside.r) << text(inside);
  EXPECT_TRUE(white(outside)) << text(outside);
  // Each file its colour: the return loss of B, 6 dB, in the second colour.
  EXPECT_TRUE(near(page.at(d.panel(29.5, -20 * std::log10(0.5))), kSweepColours[1]));
}

TEST(PlotPicture, AFailedWriteIsAnErrorWithTheSystemsReason) {
  PlottedSweep s{"sweep.gam", digest_of("50\r\n14.2,.3,45\r\n")};
  for (const char* format : {"png", "svg", "pdf"}) {
    kelvor::platform::ReplacingFile out;
    ASSERT_TRUE(out.open("/dev/full"));
    std::string error;
    EXPECT_FALSE(draw_picture({s}, {}, picture_format_of(std::string("x.") + format), out, error))
        << format;
    EXPECT_EQ(error, "No space left on device") << format;
  }
}

// ---- the command ------------------------------------------------------

class PlotCommand : public testing::Test {
 protected:
  ToolResult plot(std::vector<std::string> args, const ToolRun& how = {}) const {
    args.insert(args.begin(), "plot");
    return run_gamtool(dir_.path(), args, how);
  }
  // What the picture of the files holds, drawn in this process as the command draws it.
  PictureReport report_of(const std::vector<std::string>& files, const char* suffix) const {
    use_arithmetic_of_the_run();
    std::vector<PlottedSweep> sweeps(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string reason;
      EXPECT_TRUE(read_sweep((dir_.path() / files[i]).string(), {}, sweeps[i], reason));
      sweeps[i].name = files[i];
    }
    kelvor::platform::ReplacingFile out;
    const std::string picture = (dir_.path() / "report.").string() + suffix;
    EXPECT_TRUE(out.open(picture));
    std::string error;
    PictureReport report;
    EXPECT_TRUE(draw_picture(sweeps, {}, picture_format_of(picture), out, error, &report));
    return report;
  }
  // A picture of the folder as a PNG of one pixel a point.
  std::string png(const std::string& picture) const { return png_of(dir_.path() / picture); }

  StartFolder dir_;
};

std::string try_line() { return "Try 'gamtool plot --help'.\n"; }

TEST_F(PlotCommand, OptionsAndTheirRefusals) {
  dir_.write("a.gam", "50\r\n14.2,.3,45\r\n");
  std::vector<std::string> nine_markers;
  for (int i = 0; i < 9; ++i) nine_markers.insert(nine_markers.end(), {"--marker", "14"});
  nine_markers.push_back("a.gam");
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"--panel", "rl", "--vswr", "1.5", "--marker", "14.2", "--marker", "-3e1", "a.gam"}, 0, ""},
      {{"--panel", "smith", "a.gam"},
       2,
       "gamtool: --panel wants rx, rl or vswr, not 'smith'\n" + try_line()},
      {{"--vswr", "1", "a.gam"},
       2,
       "gamtool: --vswr wants a VSWR greater than 1, not '1'\n" + try_line()},
      {{"--vswr", "2:1", "a.gam"},
       2,
       "gamtool: --vswr wants a VSWR greater than 1, not '2:1'\n" + try_line()},
      {{"--vswr", "nan", "a.gam"},
       2,
       "gamtool: --vswr wants a VSWR greater than 1, not 'nan'\n" + try_line()},
      {{"--marker", "14.2MHz", "a.gam"},
       2,
       "gamtool: --marker wants a frequency in MHz, not '14.2MHz'\n" + try_line()},
      {nine_markers, 2, "gamtool: --marker is given at most 8 times\n" + try_line()},
      {{"-o", "x.svg", "-", "-"},
       2,
       "gamtool: standard input can be read once only\n" + try_line()},
      {{"-"},
       2,
       "gamtool: the picture of standard input needs a name: -o CHART.svg, .png or .pdf\n" +
           try_line()},
      {{"-o", "-", "a.gam"},
       2,
       "gamtool: plot writes a file: name it with -o CHART.svg, .png or .pdf\n" + try_line()},
      {{"-o", "a.gif", "a.gam"},
       2,
       "gamtool: the picture a.gif must end in .svg, .png or .pdf\n" + try_line()},
      {{"-o", "a.gam.svg", "a.gam", "a.gam.svg"},
       1,
       "gamtool: a.gam.svg: the picture a.gam.svg would replace it\n"},
      {{"-o", "b.svg", "a.gam", "missing.gam"},
       1,
       "gamtool: missing.gam: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    const ToolResult r = plot(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(dir_.exists("a.svg"));   // the first case, beside its file
  EXPECT_FALSE(dir_.exists("b.svg"));  // a file that cannot be read: no picture
}

// The files whose pictures misled: each drawn by the command, and looked at.
TEST_F(PlotCommand, FilesThatOnceGaveABlankAnEmptyOrAMisleadingPicture) {
  if (!renderers_installed()) GTEST_SKIP() << "rsvg-convert and pdftoppm are needed";
  const ChartLayout l;
  std::string open = "50\r\n", near_open = "50\r\n", lost = "50\r\n", noted = "50\r\n";
  for (int i = 0; i < 5; ++i) open += std::to_string(500000 + 625 * i) + ",1,0\r\n";
  for (int i = 0; i < 20; ++i)
    near_open += std::to_string(100 + 10 * i) + ",.4," + std::to_string(-90 + 9 * i) + "\r\n";
  near_open += "305,.99999,.001\r\n";
  lost += "100,.5,30\r\n200,.6,40\r\n300,1,0\r\n400,.5,10\r\n500,.55,-20\r\n600,.4,-60\r\n";
  for (int i = 0; i < 400; ++i) noted += std::to_string(502500 + 625 * i) + ",1,0\r\n";
  const struct {
    const char* what;
    std::string name, bytes;
    const char* picture;
    std::function<void(const Pixels&, const std::string& name)> look;
  } cases[] = {
      {"a name that is not UTF-8: once a white picture", "caf\xE9.GAM", "50\r\n14.2,0.3,45\r\n",
       "cafe.png",
       [&](const Pixels& page, const std::string&) {
         EXPECT_FALSE(white(page.at(smith_point(l, 0, 1))));  // the rim
         EXPECT_FALSE(white(page.at(smith_point(l, 0.3 * std::sqrt(0.5), 0.3 * std::sqrt(0.5)))));
       }},
      {"the open standard: once an empty chart", "open.gam", open, "open.svg",
       [&](const Pixels& page, const std::string&) {
         EXPECT_TRUE(near(page.at(smith_point(l, 1, 0)), kStopColour))
             << text(page.at(smith_point(l, 1, 0)));
       }},
      {"records after the stop: once drawn as the table's", "lost.gam", lost, "lost.png",
       [&](const Pixels& page, const std::string& name) {
         PlottedSweep s;
         std::string reason;
         ASSERT_TRUE(read_sweep((dir_.path() / name).string(), {}, s, reason));
         const PanelAxes a = panel_axes({s}, {});
         for (const DrawnRecord& r : s.digest.kept()) {
           if (r.number < 4) continue;
           const Rgb c = page.at(panel_point(l, a.frequency, a.values, r.frequency, r.r));
           EXPECT_FALSE(near(c, kResistanceColour)) << r.number << ": " << text(c);
         }
       }},
      {"|G| > 1: once off the chart", "rim.gam", "50\r\n100,.5,30\r\n200,1.3,45\r\n", "rim.pdf",
       [&](const Pixels& page, const std::string&) {
         EXPECT_TRUE(white(page.at(smith_point(l, 1.3 * std::sqrt(0.5), 1.3 * std::sqrt(0.5)))));
       }},
      {"one record near the open circuit: once every other flattened", "near.gam", near_open,
       "near.png",
       [&](const Pixels& page, const std::string& name) {
         PlottedSweep s;
         std::string reason;
         ASSERT_TRUE(read_sweep((dir_.path() / name).string(), {}, s, reason));
         const PanelAxes a = panel_axes({s}, {});
         EXPECT_LT(a.values.high, 200);
         const DrawnRecord& r = record(s.digest, 10);
         EXPECT_TRUE(near(page.at(panel_point(l, a.frequency, a.values, r.frequency, r.r)),
                          kResistanceColour));
       }},
      {"a note longer than the page: once cut off at its edge", "noted.gam", noted, "noted.png",
       [&](const Pixels& page, const std::string&) {
         for (int y = static_cast<int>(l.notes_top); y < page.height(); ++y)
           for (int x = page.width() - 10; x < page.width(); ++x)
             ASSERT_TRUE(white(page.at(x, y))) << x << "," << y;
       }},
      {"the last mark of a PDF: once a sliver of red across the chart", "sample.gam",
       "50\r\n14.0,.5,0\r\n14.05,.45,-12.5\r\n14.1,.5,90\r\n14.15,.32,135\r\n14.2,.2,-45\r\n"
       "14.25,.05,170\r\n14.3,.61,-98.4\r\n",
       "sample.pdf",
       [&](const Pixels& page, const std::string& name) {
         const PictureReport report = report_of({name}, "pdf");
         Box box{0, 0, 0, 0};
         for (const PlacedLabel& label : report.labels)
           if (label.text.rfind("last ", 0) == 0) box = label.box;
         const Point2 last = smith_point(l, 0.61 * std::cos(-98.4 * 3.14159265358979 / 180),
                                         0.61 * std::sin(-98.4 * 3.14159265358979 / 180));
         for (int y = 0; y < page.height(); ++y)
           for (int x = 0; x < l.panel_left - 40; ++x) {
             if (!near(page.at(x, y), kLastColour, 60)) continue;
             ASSERT_TRUE(std::hypot(x + 0.5 - last.x, y + 0.5 - last.y) < 9 ||
                         (x >= box.x0 - 2 && x <= box.x1 + 2 && y >= box.y0 - 2 && y <= box.y1 + 2))
                 << "red at " << x << "," << y;
           }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write(c.name, c.bytes);
    const ToolResult r = plot({"-o", c.picture, c.name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Pixels page(png(c.picture));
    ASSERT_TRUE(page.ok());
    c.look(page, c.name);
  }
}

TEST_F(PlotCommand, StandardInputIsReadOnce) {
  std::string sweep = "50\r\n";
  for (int i = 0; i < 3000; ++i)
    sweep += std::to_string(100 + i) + ",.5," + std::to_string(i * 0.12) + "\r\n";
  dir_.write("in.gam", sweep);
  const std::string command =
      "cd '" + dir_.path().string() + "' && " + GAMTOOL_BINARY + " plot -o in.png - < in.gam";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Pixels page(png("in.png"));
  EXPECT_TRUE(near(page.at(smith_point(ChartLayout{}, 0, 0.5)), kSweepColour, 80));
}

// Wherever memory runs out, the picture is whole with exit 0, or the command fails with a message
// and exit 1; never a blank picture with exit 0, and the picture it would have replaced stays as it
// was.  (fontconfig, expat and pixman, which cairo draws text and images with, may crash where an
// allocation fails; that too replaces nothing.)
TEST_F(PlotCommand, AllocationFailuresReplaceNothingWithABlankPicture) {
#ifdef KELVOR_SANITIZED
  GTEST_SKIP() << "an allocation shim cannot be preloaded under the sanitizers";
#endif
  dir_.write("sample.gam",
             "50\r\n14.0,.5,0\r\n14.05,.45,-12.5\r\n14.1,.5,90\r\n14.15,.32,135\r\n14.2,.2,-45\r\n"
             "14.25,.05,170\r\n14.3,.61,-98.4\r\n");
  const std::string count = (dir_.path() / "count").string();
  ToolRun counted;
  counted.environment = {{"LD_PRELOAD", KELVOR_ALLOC_SHIM}, {"KELVOR_ALLOC_COUNT", count}};
  ASSERT_EQ(plot({"-o", "clean.png", "sample.gam"}, counted).exit_code, 0);
  std::uint64_t allocations = 0;
  {
    std::ifstream f(count, std::ios::binary);
    f.read(reinterpret_cast<char*>(&allocations), sizeof allocations);
  }
  ASSERT_GT(allocations, 100u);
  const std::string old = "the old picture\n";
  int failed = 0;
  for (std::uint64_t n = 1; n < allocations; n += std::max<std::uint64_t>(1, allocations / 100)) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    dir_.write("chart.png", old);
    ToolRun failing;
    failing.environment = {{"LD_PRELOAD", KELVOR_ALLOC_SHIM},
                           {"KELVOR_FAIL_AT", std::to_string(n)},
                           {"KELVOR_FAIL_MODE", "once"}};
    const ToolResult r = plot({"-o", "chart.png", "sample.gam"}, failing);
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1 || r.exit_code == -1)
        << r.exit_code << " " << r.err;
    if (r.exit_code == 0) {
      // Whole: a picture of the page, the sweep drawn on it.
      const Pixels page((dir_.path() / "chart.png").string());
      ASSERT_TRUE(page.ok());
      EXPECT_TRUE(near(page.at(smith_point(ChartLayout{}, 0.5, 0)), kFirstColour));
      EXPECT_FALSE(white(page.at(smith_point(ChartLayout{}, 0, 1))));
    } else {
      if (r.exit_code == 1) {
        ++failed;
        EXPECT_EQ(r.err.rfind("gamtool: ", 0), 0u) << r.err;
      }
      EXPECT_EQ(dir_.read("chart.png"), old);
    }
  }
  EXPECT_GT(failed, 0);  // the sweep met failures that end the command
}

}  // namespace
}  // namespace gamtool::test
