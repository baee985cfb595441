/*
 * Settles the thread count and reading ahead, counting processors only where the options leave the
 * number to them.
 */
#include "app/run_options.h"

#include "platform/process.h"

namespace kelvor {

unsigned table_threads(const RunOptions& options) {
  if (options.threads != RunOptions::kThreadsByProcessors) return options.threads;
  const unsigned processors = platform::usable_processors();
  if (processors <= 1) return 1;
  // Two processors give 3 threads, three or more give 4.
  return processors < 3 ? processors + 1 : 4;
}

bool reads_ahead(const RunOptions& options) {
  if (!options.read_ahead) return false;
  return options.threads != RunOptions::kThreadsByProcessors || platform::usable_processors() > 2;
}

}  // namespace kelvor
