// The conversion run: the dialogue, the two openings and the record loop.
#pragma once

#include <string>
#include <string_view>

#include "app/run_options.h"

namespace kelvor {

// The whole program as its user sees it; ends the program, never returns.
// The options choose how the table is made, never what it holds.
[[noreturn]] void run_conversion(const RunOptions& options);

// Upper-cases a-z and drops the blanks (byte 32 only) at both ends.
std::string normalise_file_name(std::string_view name);

// Appends ".GAM" unless the name already ends in it.
std::string apply_default_suffix(std::string name);

// Where the fields of one record come from, one after the other: field k of
// the record (frequency, magnitude, angle) as a single, from the reader's own
// state; raises as its reading does.
struct RecordFields {
  float (*field)(void* state, unsigned k);
  void* state;
};

// One record of the table at the run's calls: its three fields, R and X with
// the reference impedance z0, and its data line on the output channel.  An
// error is raised at the call of the step that fails, and a record that
// fails gets no line.
void convert_record(float z0, RecordFields fields);

// The run's own record loop: before each record the end test of the input
// channel, then the record; until the input ends before one.
void convert_records(float z0);

}  // namespace kelvor
