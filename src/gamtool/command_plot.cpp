// gamtool plot: the Smith chart of one or more .GAM files' sweeps beside R
// and X, return loss or VSWR against frequency.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/plot.h"
#include "gamtool/whole_files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace {

constexpr std::size_t kMostMarkers = 8;

// A number of the command line: the whole text a finite decimal number.
bool number_of(const std::string& text, double& value) {
  // strtod leaves end at the first character it did not take: for "14.2x" that is the x, and the
  // text is refused. An empty text leaves end on its closing zero and would pass as 0, hence the
  // test for it. "1e999" becomes an infinity and fails isfinite. The value is written even where
  // the answer is false.
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(value);
}

// The options of the picture, or the usage error they make.
bool plot_options(const Arguments& arguments, PlotOptions& options, int& status) {
  // An absent --panel gives an empty text here, and like "rx" it leaves the panel PlotOptions
  // starts with. The status is set just before each return of false, so the caller may return it
  // as it stands.
  const std::string panel = arguments.value("panel");
  if (panel == "rl") {
    options.panel = Panel::kReturnLoss;
  } else if (panel == "vswr") {
    options.panel = Panel::kVswr;
  } else if (!panel.empty() && panel != "rx") {
    status = arguments.value_error("--panel", "rx, rl or vswr", panel);
    return false;
  }
  if (arguments.has("vswr")) {
    const std::string vswr = arguments.value("vswr");
    // A VSWR of N is the circle |G| = (N - 1) / (N + 1): 2 gives 1/3, but 1 gives 0, a circle
    // without a radius, so 1 itself is refused.
    if (!number_of(vswr, options.vswr) || !(options.vswr > 1)) {
      status = arguments.value_error("--vswr", "a VSWR greater than 1", vswr);
      return false;
    }
  }
  // Markers are appended in the order given, so the options must come in with none. A repeated
  // frequency counts again towards the limit, which is tested after the loop: a ninth marker that
  // is no number is reported as a bad value, not as one too many.
  for (const std::string& marker : arguments.values("marker")) {
    double f = 0;
    if (!number_of(marker, f)) {
      status = arguments.value_error("--marker", "a frequency in MHz", marker);
      return false;
    }
    options.markers.push_back(f);
  }
  if (options.markers.size() > kMostMarkers) {
    status = arguments.usage_error("--marker is given at most " + std::to_string(kMostMarkers) +
                                   " times");
    return false;
  }
  return true;
}

// What the command line alone can show to be wrong is refused first, with kUsage. Then come the
// sweeps, and last the output file, so that an input that cannot be read ends the command before
// any output is opened.
int run_plot(const Arguments& arguments) {
  const std::vector<std::string>& files = arguments.files();
  if (files.empty()) return arguments.usage_error("plot wants at least one file");
  if (files.size() > kMostSweeps) {
    return arguments.usage_error("plot draws at most " + std::to_string(kMostSweeps) +
                                 " files in one picture");
  }
  // The first sweep read from "-" uses standard input up, and a second would find nothing left.
  if (std::count(files.begin(), files.end(), "-") > 1)
    return arguments.usage_error("standard input can be read once only");
  PlotOptions options;
  int status = kSuccess;
  if (!plot_options(arguments, options, status)) return status;
  const std::string chosen = arguments.value("output");
  if (chosen == "-")
    return arguments.usage_error("plot writes a file: name it with -o CHART.svg, .png or .pdf");
  // The default name is made from the first file, and "-" has none to give. "-" in a later place
  // is fine: the picture is then named after files[0].
  if (chosen.empty() && files[0] == "-") {
    return arguments.usage_error(
        "the picture of standard input needs a name: -o CHART.svg, .png or .pdf");
  }
  const std::string picture = output_for(files[0], chosen, {}, ".svg");
  const PictureFormat format = picture_format_of(picture);
  // Tested on the finished name, so a suffix given with -o and the default one take the same path,
  // and a wrong one is refused before any sweep is read.
  if (format == PictureFormat::kUnknown) {
    return arguments.usage_error("the picture " + shown_name(picture) +
                                 " must end in .svg, .png or .pdf");
  }
  // The picture is compared with all the inputs, not just the first, because -o may name any of
  // them. This is a failure about a file, hence kFailed and not kUsage.
  if (const std::string* input = input_replaced_by(picture, files)) {
    complain(*input, "the picture " + shown_name(picture) + " would replace it");
    return kFailed;
  }

  // Each file read once, into what the picture needs of it.
  std::vector<PlottedSweep> sweeps(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string reason;
    try {
      // One file that fails ends the command, since the picture is of all the sweeps together.
      // Memory running out is caught inside the loop so that the message can name the file being
      // read.
      if (!read_sweep(files[i], options, sweeps[i], reason)) {
        complain(files[i], reason);
        return kFailed;
      }
    } catch (const std::bad_alloc&) {
      say_out_of_memory(files[i]);
      return kFailed;
    }
    sweeps[i].name = files[i] == "-" ? "standard input" : base_name(files[i]);
  }
  // The picture replaces its file only once it is whole.
  kelvor::platform::ReplacingFile out;
  if (!open_output(out, picture)) return kFailed;
  std::string error;
  try {
    if (!draw_picture(sweeps, options, format, out, error)) {
      complain(picture, error);
      return kFailed;
    }
  } catch (const std::bad_alloc&) {
    say_out_of_memory(picture);
    return kFailed;
  }
  // The returns above leave without a commit, so a picture already there under that name is kept
  // when the drawing fails.
  return commit_output(out, picture) ? kSuccess : kFailed;
}

// The long names are the keys that plot_options and run_plot ask for, so a name changed here must
// change there too. The "8 times" is plain text and has to follow kMostMarkers.
constexpr Option kOptions[] = {
    {"output", 'o', "CHART", "the picture, .svg, .png or .pdf (default: NAME.svg)"},
    {"panel", 0, "rx|rl|vswr", "R and X (rx, the default), return loss (rl) or VSWR"},
    {"vswr", 0, "N", "draw the circle VSWR = N, shade the bands inside it"},
    {"marker", 0, "F", "mark the record nearest to F MHz (up to 8 times)"},
};

}  // namespace

// The values stand in the order of Command's fields. The help's "1 to 8" files is written by hand
// and has to agree with kMostSweeps.
const Command kPlotCommand = {
    "plot",
    "draw a Smith chart and R, X, return loss or VSWR",
    "[-o CHART] [--panel P] [--vswr N] [--marker F] FILE.GAM...",
    "Draws one picture of the sweeps of 1 to 8 .GAM files, read as kelvor reads\n"
    "them, each file in a colour of its own and named in a legend: the Smith chart\n"
    "of the reflection coefficients (constant-R and constant-X circles labelled,\n"
    "each sweep joined in frequency order; the first and last record of kelvor's\n"
    "table, the least |G| and the marked records labelled) beside a panel against\n"
    "frequency: R and X, return loss in dB or VSWR.\n"
    "\n"
    "Every record whose G reads is on the chart, G = 1 at the rim and |G| > 1 on\n"
    "it. The record that stops kelvor's run is marked with a cross, and the records\n"
    "after it, which kelvor's table does not hold, are drawn pale. The panel's\n"
    "axis shows the bulk of the values: a value far beyond the others is cut off\n"
    "at the frame. Notes under the charts say what the table holds and what the\n"
    "picture cannot show as it is.\n"
    "\n"
    "Each file is read once, so - (standard input) can be drawn, with -o. Beyond\n"
    "1000 records the picture is drawn per pixel, in the same memory and to a\n"
    "file of the same size whatever their number and order. The format follows\n"
    "the suffix; by default the picture is NAME.svg beside the first file. It\n"
    "replaces its file only once it is complete. Exit status 1 when a file cannot\n"
    "be read or the picture cannot be drawn or written.\n"
    "\n"
    "Example: the band where VSWR <= 2, and the record nearest to 14.2 MHz:\n"
    "  gamtool plot --vswr 2 --panel rl --marker 14.2 -o sample.png SAMPLE.GAM\n",
    kOptions,
    run_plot,
};

}  // namespace gamtool
