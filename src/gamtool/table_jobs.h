// The jobs of `gamtool table`: one a file, planned before any runs (where
// each table goes, and the tables refused: one that would replace an input
// of the run, or a second table to the same file), then each run on its own.
#pragma once

#include <string>
#include <vector>

namespace gamtool {

struct TableJob {
  std::string input, output;
  std::vector<std::string> messages;  // said in the order of the inputs, once all have run
  bool failed = false;                // refused, or failed or stopped when it ran
  bool out_of_memory = false;         // failed so: said apart, with no memory to spare
};

// The jobs of the inputs, in their order: each table to the chosen output
// (one input), into the folder, or beside its input.  A refused job is failed
// already, with its message; the others are to be run.
std::vector<TableJob> plan_table_jobs(const std::vector<std::string>& inputs,
                                      const std::string& chosen_output, const std::string& folder);

// Writes the job's table (crlf_fix: line feeds after no carriage return read
// as CR LF), replacing its output only when the table is complete, and notes
// what there is to say; where memory runs out, the job fails so and the
// output is left as it was.  For any thread.
void run_table_job(TableJob& job, bool crlf_fix);

}  // namespace gamtool
