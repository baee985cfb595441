// gamtool summary: what an engineer reads off each sweep, as a block of text
// or a JSON object a file.
#include <cmath>
#include <cstdlib>
#include <new>

#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/summary_report.h"
#include "gamtool/whole_files.h"

namespace gamtool {

namespace {

// Files are taken one by one, and each is printed before the next is read. A file that fails sets
// the status and the loop goes on, but a failed print ends the command at once with kUsage.
int run_summary(const Arguments& arguments) {
  const std::vector<std::string>& files = arguments.files();
  if (files.empty()) return arguments.usage_error("summary wants at least one file");
  bool json = false;
  if (arguments.has("format")) {
    const std::string f = arguments.value("format");
    if (f == "json") {
      json = true;
    } else if (f != "text") {
      return arguments.value_error("-f", "text or json", f);
    }
  }
  // The default of 2 puts the edge of a band at |G| = (2 - 1) / (2 + 1) = 1/3.
  double limit = 2;
  if (arguments.has("vswr")) {
    const std::string v = arguments.value("vswr");
    char* end = nullptr;
    limit = std::strtod(v.c_str(), &end);
    // No test for an empty text is needed, as Arguments never holds an empty value. Here 1 is
    // allowed: it asks for |G| = 0, a perfect match.
    if (*end != '\0' || !std::isfinite(limit) || !(limit >= 1))
      return arguments.value_error("--vswr", "a number of 1 or more", v);
  }
  int status = kSuccess;
  // Counts the files printed, not those tried, because the JSON commas depend on it.
  std::size_t shown = 0;
  if (json && !print("[")) return kUsage;
  for (const std::string& file : files) {
    try {
      // Made anew for each file, so that nothing of one sweep reaches the next.
      FileSummary summary(limit);
      std::string reason;
      // Nothing of this file has been printed yet, so skipping it leaves no half object and no
      // stray comma.
      if (!summarise_file(file, summary, reason)) {
        complain(file, reason);
        status = kFailed;
        continue;
      }
      std::string text;
      if (json) {
        // The separator goes before an object, never after it. If the first of three files fails,
        // the second still finds shown at 0 and starts with a bare line end, and the third brings
        // the comma.
        text = shown == 0 ? "\n" : ",\n";
        put_summary_json(text, shown_name(file), summary);
      } else {
        text = summary_text(shown_name(file), summary);
      }
      if (!print(text)) return kUsage;
      ++shown;
    } catch (const std::bad_alloc&) {
      // That file fails; the others go on.
      say_out_of_memory(file);
      status = kFailed;
    }
  }
  // The array is closed even when files failed, so the output stays valid JSON; with none shown it
  // is "[]".
  if (json && !print(shown == 0 ? "]\n" : "\n]\n")) return kUsage;
  return status;
}

// run_summary looks the options up by these long names. The defaults in the help repeat the
// starting values of limit and json there.
constexpr Option kOptions[] = {
    {"vswr", 0, "N", "the bands where VSWR <= N (default: 2)"},
    {"format", 'f', "text|json", "a block of text a file, or JSON (default: text)"},
};

}  // namespace

const Command kSummaryCommand = {
    "summary",
    "report a sweep's best match, its bands of low VSWR and its resonances",
    "[--vswr N] [-f text|json] FILE...",
    "Reads each file as kelvor reads it and reports, of the records of kelvor's\n"
    "table taken in frequency order:\n"
    "  - the record of the least |G|, with its VSWR, return loss, R and X;\n"
    "  - every band where VSWR <= N: its edges, where |G| interpolated linearly\n"
    "    in frequency between neighbouring records crosses (N - 1) / (N + 1),\n"
    "    and its width; a band that reaches the lowest or highest record may go\n"
    "    on beyond the sweep;\n"
    "  - every resonance, where X changes sign between neighbouring records: its\n"
    "    frequency and R interpolated linearly where X is 0 (or a record whose X\n"
    "    is 0), and whether X rises (a series resonance) or falls through 0;\n"
    "  - the records not converted: the one that stops kelvor's run, its error,\n"
    "    and those after it.\n"
    "R, X, |G| and the record's frequency are kelvor's singles in its number\n"
    "text; what is worked out from them is in doubles, shown to 7 digits (JSON:\n"
    "the shortest text of the double; null for an infinite VSWR). At most 1000\n"
    "bands and 1000 resonances are listed a file, then their count.\n"
    "\n"
    "A sweep in frequency order is read once in constant memory; one out of\n"
    "order is sorted, 24 bytes a record (from standard input up to twice that),\n"
    "8388608 records at most. Exit status 1 when a file cannot be read or\n"
    "summarised.\n",
    kOptions,
    run_summary,
};

}  // namespace gamtool
