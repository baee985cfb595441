// Tasks shared out among threads: the calling thread and helpers, as many as
// asked for and the system gives.  Where it gives none, the calling thread
// does every task alone.
#pragma once

#include <cstddef>
#include <functional>

namespace gamtool {

// Runs task(i) once for each i below count, on at most `threads` threads,
// the calling one included; returns once every task has run.  A helper the
// system refuses (std::system_error, or no memory for it) is done without.
void run_tasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace gamtool
