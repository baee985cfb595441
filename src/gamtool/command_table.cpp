// gamtool table: the tables kelvor writes, several files at a time.
#include <cstdlib>

#include "gamtool/commands.h"
#include "gamtool/messages.h"
#include "gamtool/progress_line.h"
#include "gamtool/table_jobs.h"
#include "gamtool/thread_pool.h"
#include "platform/host_files.h"
#include "platform/process.h"

namespace gamtool {

namespace {

constexpr unsigned long kMostJobs = 1024;

// Works in three stages: the jobs are planned, those still good are run on several threads, and
// the messages are written when all are done.
int run_table(const Arguments& arguments) {
  const std::vector<std::string>& files = arguments.files();
  const std::string output = arguments.value("output");
  const std::string folder = arguments.value("directory");
  if (files.empty()) return arguments.usage_error("table wants at least one file");
  if (!output.empty() && !folder.empty())
    return arguments.usage_error("-o and -d exclude each other");
  if (!output.empty() && files.size() > 1)
    return arguments.usage_error("-o takes the table of one input only");
  unsigned threads = kelvor::platform::usable_processors();
  if (arguments.has("jobs")) {
    const std::string jobs = arguments.value("jobs");
    char* end = nullptr;
    const unsigned long n = std::strtoul(jobs.c_str(), &end, 10);
    // strtoul would also take leading blanks and a sign, and would wrap a negative number round,
    // so the first character must be a digit. A number too large comes back as the greatest
    // unsigned long and fails the upper limit; "4x" fails at the x.
    if (*end != '\0' || jobs[0] < '0' || jobs[0] > '9' || n == 0 || n > kMostJobs) {
      return arguments.value_error("-j", "a number from 1 to " + std::to_string(kMostJobs), jobs);
    }
    threads = static_cast<unsigned>(n);
  }
  if (!folder.empty() && !kelvor::platform::is_directory(folder)) {
    complain(folder, "no such folder");
    return kFailed;
  }

  std::vector<TableJob> jobs = plan_table_jobs(files, output, folder);
  // The pointers lead into jobs, which must not grow or move until the tasks have ended. Jobs the
  // planning already marked as failed are left out here but still reported below.
  std::vector<TableJob*> to_run;
  for (TableJob& job : jobs) {
    if (!job.failed) to_run.push_back(&job);
  }
  const bool crlf_fix = arguments.has("crlf-fix");
  {
    // The inner block ends the progress line's life before any message is written. It is wanted
    // only for more than one table and on a terminal.
    ProgressLine progress(to_run.size(), "tables",
                          to_run.size() > 1 && kelvor::platform::stderr_is_terminal());
    // Each task touches a job of its own, so the jobs need no lock; only progress is shared
    // between the threads. The lambda holds references to locals, so every task must have ended
    // when run_tasks returns.
    run_tasks(to_run.size(), threads, [&](std::size_t i) {
      run_table_job(*to_run[i], crlf_fix);
      progress.step();
    });
  }
  int status = kSuccess;
  // Messages wait in their jobs until here, so they come out in the order of the jobs and not in
  // the order the threads finished.
  for (const TableJob& job : jobs) {
    for (const std::string& message : job.messages) {
      say(message);
      say("\n");
    }
    if (job.out_of_memory) say_out_of_memory(job.input);
    if (job.failed) status = kFailed;
  }
  return status;
}

// crlf-fix has nullptr for its value, which makes it a switch: run_table asks has() for it, not
// value().
constexpr Option kOptions[] = {
    {"output", 'o', "OUT", "the table of the one input goes to OUT; - is standard output"},
    {"directory", 'd', "DIR", "the tables go to DIR as NAME.txt"},
    {"crlf-fix", 0, nullptr, "read LF-only line ends as CR LF (files that check flags)"},
    {"jobs", 'j', "N", "convert N files at a time (default: the processors available)"},
};

}  // namespace

const Command kTableCommand = {
    "table",
    "write the impedance table kelvor writes",
    "[-o OUT | -d DIR] [--crlf-fix] [-j N] FILE...",
    "Writes the impedance table that kelvor writes for each input, byte for byte,\n"
    "beside the input as NAME.txt (NAME is the input's name without its suffix).\n"
    "A table replaces its file only once it is complete.\n"
    "\n"
    "A run-time error stops a table where kelvor stops it, keeping the lines\n"
    "before it; it is reported and the other files go on. Exit status 1 when any\n"
    "file failed or stopped.\n",
    kOptions,
    run_table,
};

}  // namespace gamtool
