// The exhaustive sweeps' way of sharing out their work: pieces numbered from
// 0, each taken by the next of the sweep's threads that is free.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace kelvor::test {

// The sweep's threads: KELVOR_TEST_JOBS where it is set (make passes its
// JOBS), but never more than the processors this process may run on (its
// CPU affinity, as taskset sets it).
inline unsigned sweep_threads() {
  unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    cpus = static_cast<unsigned>(CPU_COUNT(&set));
  }
  if (const char* jobs = std::getenv("KELVOR_TEST_JOBS")) {
    const long wanted = std::strtol(jobs, nullptr, 10);
    if (wanted > 0) cpus = std::min(cpus, static_cast<unsigned>(wanted));
  }
  return cpus;
}

// Calls work(piece) once for every piece below pieces, on sweep_threads()
// threads at once; returns how many threads there were.
template <class Work>
unsigned on_every_piece(std::uint64_t pieces, const Work& work) {
  std::atomic<std::uint64_t> next{0};
  const unsigned threads = sweep_threads();
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) {
    pool.emplace_back([&] {
      for (std::uint64_t piece; (piece = next.fetch_add(1)) < pieces;) work(piece);
    });
  }
  for (std::thread& t : pool) t.join();
  return threads;
}

}  // namespace kelvor::test
