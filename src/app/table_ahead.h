// The records of a table converted ahead of the run by helper threads.
#pragma once

#include "app/run_options.h"

namespace kelvor {

struct Channel;

// Converts every record from the input channel's position to its end, with
// the reference impedance z0, into data lines of the output channel, as the
// run's own record loop does: the same table, the same reads and writes of
// the files, and where the loop raises an error, the same error at the same
// call, after the same lines.  False, with nothing read or written, where the
// helper threads would not gain: too few threads in the options, an input
// that is no regular file or too short to gain, a table that is no plain
// file, or no thread to be had.  The run then converts on its own.
bool convert_table_ahead(Channel& input, Channel& output, float z0, const RunOptions& options);

}  // namespace kelvor
