/*
 * Turns a list of input paths into jobs and carries them out one by one. Planning looks at the
 * whole list, because a clash between two tables, or between a table and an input, shows only
 * across jobs; a refusal is recorded by marking the job failed, so the caller has to pass over
 * failed jobs when it runs the rest. Running changes the one job it is given, and ends in messages
 * and flags there, which the caller reads afterwards.
 */
#include "gamtool/table_jobs.h"

#include <map>
#include <new>
#include <set>

#include "errors/float_env.h"
#include "gamtool/gam_records.h"
#include "gamtool/messages.h"
#include "gamtool/output_names.h"
#include "gamtool/table.h"
#include "gamtool/whole_files.h"
#include "platform/host_files.h"

namespace gamtool {

namespace platform = kelvor::platform;

namespace {

void fail(TableJob& job, const std::string& name, const std::string& what) {
  job.messages.push_back(complaint(name, what));
  job.failed = true;
}

// A failed write of the job's table, said as complain_of_output says it.
void fail_output(TableJob& job, int error) {
  job.failed = true;
  if (std::string c = output_complaint(job.output, error); !c.empty())
    job.messages.push_back(std::move(c));
}

}  // namespace

std::vector<TableJob> plan_table_jobs(const std::vector<std::string>& inputs,
                                      const std::string& chosen_output, const std::string& folder) {
  std::vector<TableJob> jobs(inputs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].input = inputs[i];
    jobs[i].output = output_for(inputs[i], chosen_output, folder, ".txt");
  }
  // No table may replace an input of the run, its own or another's.
  std::set<platform::FileIdentity> identities;
  // An input whose identity is {0, 0} stays out of the set: kept, it would match any output that
  // also yields {0, 0} and refuse that table wrongly.
  for (const std::string& input : inputs) {
    if (const platform::FileIdentity id = platform::file_identity(input);
        id != platform::FileIdentity{0, 0}) {
      identities.insert(id);
    }
  }
  std::map<std::string, std::string> owner;  // output -> input
  for (TableJob& job : jobs) {
    if (job.output == "-") continue;
    // emplace leaves the first owner in place, so of two inputs with the table t.txt the first
    // keeps it and the second is refused, naming the first.
    const auto [first, added] = owner.emplace(job.output, job.input);
    // The paths are compared too, which catches a table named as its own input even where that
    // input has no identity in the set.
    if (identities.count(platform::file_identity(job.output)) != 0 || job.output == job.input) {
      fail(job, job.input, "the table " + shown_name(job.output) + " would replace an input");
    } else if (!added) {
      fail(job, job.input,
           "the table " + shown_name(job.output) + " is already that of " +
               shown_name(first->second));
    }
  }
  return jobs;
}

namespace {

void write_job_table(TableJob& job, bool crlf_fix) {
  kelvor::reset_floating_point();
  platform::ReplacingFile out;
  if (!out.open(job.output)) {
    // An input that cannot be read is said first, as when the output can be made.
    const platform::HostInput in = platform::open_host_input(job.input);
    if (in.handle < 0) {
      fail(job, job.input, platform::reason_of(in.error));
    } else {
      platform::close_host_input(in);
      fail_output(job, out.error());
    }
    return;
  }
  const TableRun run = write_table(job.input, crlf_fix, out);
  if (!run.input_failure.empty()) {
    fail(job, job.input, run.input_failure);
    return;
  }
  if (run.line_feeds_fixed > 0) {
    job.messages.push_back(complaint(
        job.input, "read " + std::to_string(run.line_feeds_fixed) + " LF-only line ends as CR LF"));
  }
  if (run.write_error != 0) {
    fail_output(job, run.write_error);
    return;
  }
  if (!out.commit()) {
    fail_output(job, out.error());
    return;
  }
  // Looked at after the commit: a run-time error keeps the lines before it as the table, and the
  // job fails all the same.
  if (run.error != 0) {
    const std::string where =
        run.record == 0 ? "reference impedance" : "record " + std::to_string(run.record);
    fail(job, job.input, where + ": " + std::string(error_name(run.error)));
  }
}

}  // namespace

void run_table_job(TableJob& job, bool crlf_fix) {
  try {
    write_job_table(job, crlf_fix);
  } catch (const std::bad_alloc&) {
    job.failed = true;
    job.out_of_memory = true;
  }
}

}  // namespace gamtool
