// The exhaustive sweeps' way of sharing out their work: pieces numbered from
// 0, each taken by the next hardware thread that is free.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kelvor::test {

// Calls work(piece) once for every piece below pieces, on all hardware
// threads at once; returns how many threads there were.
template <class Work>
unsigned on_every_piece(std::uint64_t pieces, const Work& work) {
  std::atomic<std::uint64_t> next{0};
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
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
