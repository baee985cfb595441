// What kelvor will make of a .GAM file that gamtool writes, said before
// anyone relies on it: a name that kelvor's question cannot open, a record
// that stops kelvor's run, and frequencies that the file keeps apart but
// kelvor's singles make one.  Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "gamtool/touchstone.h"

namespace gamtool {

// Why kelvor cannot open a file of this name (the last component of a path)
// when its name is typed at kelvor's input question, as a clause for a
// message; empty when it can.  kelvor upper-cases the answer, adds .GAM to
// it, folds it to a name of 8 characters, a dot and 3 and refuses the
// characters its file names may not hold; the file is then found by that
// name in any case of a to z.
std::string kelvor_name_problem(std::string_view name);

// The warnings about the records of a .GAM file, gathered a record at a
// time in memory that does not grow: where kelvor's run stops (by kelvor's
// own computation of the singles the file holds), and records whose
// frequency is the same single as the record's before it though the
// file's frequencies differ.  Only neighbours are compared: in a sweep of
// rising frequencies, as Touchstone files hold them, a single shared by
// two records is shared by every record between them.
class RecordWarnings {
 public:
  explicit RecordWarnings(float reference_ohms) : reference_(reference_ohms) {}
  void add(const ReflectionPoint& record, double exact_frequency_mhz);
  std::vector<std::string> warnings() const;

 private:
  float reference_;
  std::size_t records_ = 0;
  // The first record kelvor's run stops on, and its error.
  std::size_t stop_record_ = 0;
  int stop_error_ = 0;
  ReflectionPoint stop_{};
  // The record before, and the first pair of neighbours that collapse.
  ReflectionPoint last_{};
  double last_exact_ = 0;
  std::size_t collapsed_ = 0, first_collapse_ = 0;
  float collapse_frequency_ = 0;
  double collapse_exact_[2] = {0, 0};
};

}  // namespace gamtool
