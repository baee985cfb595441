// gamtool check: what kelvor will make of each file, as lines on standard
// output, each printed as it is found.
#include <new>

#include "gamtool/check.h"
#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/whole_files.h"

namespace gamtool {

namespace {

constexpr std::size_t kShownPerFile = 100;

// Standard output took a line not: the report goes no further.
struct ReportFailed {};

int run_check(const Arguments& arguments) {
  if (arguments.files().empty()) return arguments.usage_error("check wants at least one file");
  const bool verbose = arguments.has("verbose");
  int status = kSuccess;
  for (const std::string& file : arguments.files()) {
    try {
      const std::string name = shown_name(file);
      std::size_t shown = 0, more = 0;
      bool faults = false;
      std::string reason;
      // The bytes of the file that a finding quotes reach the terminal
      // escaped, as names do.
      const auto report = [&](const Finding& f) {
        if (f.severity == Severity::kFault) faults = true;
        if (f.severity == Severity::kNote && !verbose) return;
        if (shown == kShownPerFile) {
          ++more;
          return;
        }
        ++shown;
        const char* kind = f.severity == Severity::kNote ? "note: " : "";
        if (!print(name + ":" + std::to_string(f.line) + ": byte " + std::to_string(f.offset) +
                   ": " + kind + f.what + "\n"))
          throw ReportFailed{};
      };
      if (!check_file(file, report, reason)) {
        complain(file, reason);
        status = kFailed;
        continue;
      }
      if (more != 0 && !print(name + ": " + std::to_string(more) + " more findings\n"))
        return kUsage;
      if (faults) status = kFailed;
    } catch (const ReportFailed&) {
      // A report that cannot be written is no report: not a finding.
      return kUsage;
    } catch (const std::bad_alloc&) {
      // That file fails; the others go on.
      say_out_of_memory(file);
      status = kFailed;
    }
  }
  return status;
}

constexpr Option kOptions[] = {
    {"verbose", 'v', nullptr, "show the notes too"},
};

}  // namespace

const Command kCheckCommand = {
    "check",
    "report what kelvor will make of each .GAM file",
    "[-v] FILE...",
    "Reads each file exactly as kelvor reads it and reports each finding, with\n"
    "its line and byte offset, in the order of the file. Faults make kelvor's\n"
    "table other than the file says, or stop it:\n"
    "  - line ends that are LF only, and what kelvor reads instead;\n"
    "  - fields that stop the run (Overflow, Type mismatch), that are empty or\n"
    "    no number (read as 0), that carry trailing text or a tab, that hold\n"
    "    zero bytes, or that are longer than the 255 bytes kelvor reads of one;\n"
    "  - records left incomplete (Input past end of file), records that end the\n"
    "    run (|G| = 1 at angle 0: Overflow, Division by zero; an angle too\n"
    "    large: Illegal function call) and the records lost after them;\n"
    "  - points that no passive load gives: R < 0 beyond rounding, |G| > 1;\n"
    "    a reference impedance that is not positive;\n"
    "  - a frequency that becomes the same single as the record's before it;\n"
    "  - a 1A hex byte followed by data, which kelvor never reads.\n"
    "Notes, shown with -v, explain a table that is right: R < 0 at |G| = 1\n"
    "(within 4 units of the last place) no larger than the rounding of kelvor's\n"
    "single precision gives at that point, and a 1A hex byte followed by blanks\n"
    "and line ends only. At most 100 findings are shown a file.\n"
    "\n"
    "Exit status 0 when no file has a fault (notes or none), 1 otherwise, 2 when\n"
    "the report cannot be written.\n",
    kOptions,
    run_check,
};

}  // namespace gamtool
