// How a conversion run does its work; what it does is the same whatever they say.
#pragma once

#include <cstdint>

namespace kelvor {

struct RunOptions {
  // Threads that may work on a table: with 2 or more, helper threads convert
  // the records ahead of the run, read the input ahead and write the table
  // behind it; with 1 the run does it all itself.  kThreadsByProcessors
  // leaves the number to the processors the run may use, counted only when a
  // table is large enough to want them (table_threads).
  static constexpr unsigned kThreadsByProcessors = 0;
  unsigned threads = 1;
  // Whether the input may be read ahead on a thread of its own while the
  // table is converted ahead (reads_ahead).
  bool read_ahead = false;
  // The input the helper threads need before they gain more than it costs to
  // start them (they break even near 110 KB of typical records): below this
  // many bytes after the reference impedance the run converts on its own.
  std::uint64_t ahead_from_bytes = 128 * 1024;
};

// The threads of the options, the processors counted where they are left to
// them: one more than the processors, at most 4 (one alone on a single
// processor).  The threads that read and write the files spend most of their
// time waiting in the system, so a converter more keeps two processors busy,
// and three converters keep up with the run's own thread and the one writing
// the table.
unsigned table_threads(const RunOptions& options);

// Whether the input is read ahead: as the options say, except that threads
// left to the processors read ahead only on more than two.  On two, the
// reading thread would be a fifth on them, and its hand-over of every block
// costs the run more than the reads it takes away.
bool reads_ahead(const RunOptions& options);

}  // namespace kelvor
