// gamtool plot: the Smith chart of a .GAM file's sweep beside R and X against
// frequency.
#include "gamtool/chart.h"
#include "gamtool/commands.h"
#include "gamtool/gam_reading.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/plot.h"
#include "gamtool/single_input.h"
#include "gamtool/whole_files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace {

int run_plot(const Arguments& arguments) {
  if (arguments.value("output") == "-")
    return arguments.usage_error("plot writes a file: name it with -o CHART.svg, .png or .pdf");
  std::string output, bytes, reason;
  int status = kSuccess;
  if (!single_input(arguments, ".svg", output, status)) return status;
  const PictureFormat format = picture_format_of(output);
  if (format == PictureFormat::kUnknown) {
    return arguments.usage_error("the picture " + shown_name(output) +
                                 " must end in .svg, .png or .pdf");
  }
  const std::string& input = arguments.files()[0];
  if (!read_whole_input(input, bytes, reason)) {
    complain(input, reason);
    return kFailed;
  }
  const Sweep sweep = sweep_of(read_gam(bytes));
  kelvor::platform::ReplacingFile out;
  if (!out.open(output)) {
    complain(output, kelvor::platform::reason_of(out.error()));
    return kFailed;
  }
  if (!draw_sweep(sweep, base_name(input), format, out, reason)) {
    complain(output, reason);
    return kFailed;
  }
  if (!out.commit()) {
    complain(output, kelvor::platform::reason_of(out.error()));
    return kFailed;
  }
  return kSuccess;
}

constexpr Option kOptions[] = {
    {"output", 'o', "CHART", "the picture to write, CHART.svg, .png or .pdf (default: NAME.svg)"},
};

}  // namespace

const Command kPlotCommand = {
    "plot",
    "draw a Smith chart and R, X against frequency",
    "[-o CHART.svg|CHART.png|CHART.pdf] FILE.GAM",
    "Draws one picture: the Smith chart of the reflection coefficients (constant-R\n"
    "and constant-X circles labelled, the sweep joined in frequency order, the\n"
    "first and last points marked with their frequencies) beside R and X against\n"
    "frequency, from the singles kelvor computes. Records kelvor cannot convert\n"
    "are left out and named in a note. The format follows the suffix; by default\n"
    "the picture is NAME.svg beside the input. A picture replaces its file only\n"
    "once it is complete.\n",
    kOptions,
    run_plot,
};

}  // namespace gamtool
