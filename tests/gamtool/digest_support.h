// Helpers of the picture's tests: the digest of a file's bytes, read as plot
// reads a file, and the numbers of drawn records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gamtool/support.h"
#include "gamtool/sweep_digest.h"

namespace gamtool::test {

inline SweepDigest digest_of(const std::string& bytes, Panel panel = Panel::kResistanceReactance,
                             std::vector<double> markers = {}) {
  use_arithmetic_of_the_run();
  GamReader reader;
  reader.open_bytes(bytes);
  SweepDigest d(panel, std::move(markers));
  digest_records(reader, d);
  return d;
}

inline std::vector<std::uint64_t> numbers_of(const std::vector<DrawnRecord>& records) {
  std::vector<std::uint64_t> n;
  for (const DrawnRecord& r : records) n.push_back(r.number);
  return n;
}

}  // namespace gamtool::test
