// gamtool check: what kelvor will make of each file, as lines on standard
// output.
#include <new>

#include "gamtool/check.h"
#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/whole_files.h"

namespace gamtool {

namespace {

constexpr std::size_t kShownPerFile = 100;

// The report of one file's findings; the bytes of the file they quote reach
// the terminal escaped, as names do.
std::string report_of(const std::string& file, const std::vector<Finding>& findings) {
  const std::string name = shown_name(file);
  std::string report;
  for (std::size_t i = 0; i < findings.size() && i < kShownPerFile; ++i) {
    const Finding& f = findings[i];
    report += name + ":" + std::to_string(f.line) + ": byte " + std::to_string(f.offset) + ": " +
              shown_name(f.what) + "\n";
  }
  if (findings.size() > kShownPerFile) {
    report += name + ": " + std::to_string(findings.size() - kShownPerFile) + " more findings\n";
  }
  return report;
}

int run_check(const Arguments& arguments) {
  if (arguments.files().empty()) return arguments.usage_error("check wants at least one file");
  int status = kSuccess;
  for (const std::string& file : arguments.files()) {
    try {
      std::string bytes, reason;
      if (!read_whole_input(file, bytes, reason)) {
        complain(file, reason);
        status = kFailed;
        continue;
      }
      const std::vector<Finding> findings = check_gam(bytes);
      if (!findings.empty()) status = kFailed;
      // A report that cannot be written is no report: not a finding.
      if (!print(report_of(file, findings))) return kUsage;
    } catch (const std::bad_alloc&) {
      // That file fails; the others go on.
      say_out_of_memory(file);
      status = kFailed;
    }
  }
  return status;
}

}  // namespace

const Command kCheckCommand = {
    "check",
    "report what kelvor will make of each .GAM file",
    "FILE...",
    "Reads each file exactly as kelvor reads it and reports, with line and byte\n"
    "offset: line ends that are LF only and what kelvor reads instead; fields that\n"
    "stop the run (Overflow, Type mismatch); fields that are no number or carry\n"
    "trailing text; records left incomplete (Input past end of file); records that\n"
    "end the run (|G| = 1 at angle 0) or give R < 0; frequencies that become the\n"
    "same single; a 1A hex byte before the end of the data.\n"
    "\n"
    "Clean files print nothing. Exit status 0 when every file is clean, 1 otherwise,\n"
    "2 when the report cannot be written.\n",
    {},
    run_check,
};

}  // namespace gamtool
