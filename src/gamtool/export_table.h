// The rows of the table kelvor writes for .GAM files, for scripts: one a
// record kelvor's table holds, in its order, up to where its run stops, each
// with kelvor's frequency, R and X texts, the reflection coefficient read,
// the figures an engineer reads off it and, where asked, the impedance the
// file's decimals stand for and kelvor's distance from it.  In CSV (RFC 4180,
// a header line) or JSON (an array of one object per file).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gamtool/buffered_output.h"
#include "gamtool/exact_impedance.h"
#include "gamtool/gam_records.h"
#include "gamtool/reflection_figures.h"

namespace gamtool {

enum class ExportFormat : unsigned char { kCsv, kJson };

// One row.  Pure.
struct ExportRow {
  float frequency = 0, magnitude = 0, degrees = 0;  // the singles read
  float r = 0, x = 0;                               // kelvor's
  ReflectionFigures figures;
  // With exact: the impedance of the decimals of the record and of the
  // reference impedance, and kelvor's R and X against it.
  ExactImpedance exact;
  Figure r_rel_err, x_rel_err;
};
ExportRow export_row(const FieldRead& z0, const GamRecord& record, bool exact);

// Where a file's rows end: error 0 where kelvor's table holds every record;
// else the run-time error and its record (0 for the reference impedance).
struct ExportStop {
  int error = 0;
  std::size_t record = 0;
};

class ExportWriter {
 public:
  // file_column: CSV rows begin with the file's name (for several files).
  ExportWriter(ExportFormat format, bool exact, bool file_column, BufferedOutput& out);

  // The header line, or the opening of the array.
  void begin();
  // Reads the file at the path ("-" is standard input) and writes its rows
  // under the name (as messages show it): false, with the system's reason and
  // nothing written, where it cannot be opened.
  bool write_file(const std::string& path, std::string_view name, ExportStop& stop,
                  std::string& reason);
  // The same for bytes in memory.
  void write_bytes(std::string_view bytes, std::string_view name, ExportStop& stop);
  // Closes a file's object whose writing failed half-way (memory ran out),
  // naming the failure as its stop; JSON only, without allocating.
  void close_failed_file();
  // The end of the array.
  void end();

 private:
  void write_rows(GamReader& reader, std::string_view name, ExportStop& stop);
  void put_row(std::string& line, std::string_view name, const ExportRow& row);

  ExportFormat format_;
  bool exact_, file_column_;
  BufferedOutput& out_;
  std::size_t files_ = 0;  // begun
  bool in_file_ = false;   // a JSON object open, in its records array
  std::size_t rows_ = 0;   // of the file
};

}  // namespace gamtool
