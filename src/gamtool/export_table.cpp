/*
 * Turns the records of each file into CSV lines or JSON objects and appends them to the shared
 * output. The calls run begin, then write_file or write_bytes once a file, then end; both of the
 * middle ones lead to write_rows, which builds each row with export_row, formats it with put_row
 * and appends it whole. Separators come before an object or a row, not after it, so files_ and
 * rows_ decide them and are counted up only once the text that depends on them is made. in_file_
 * marks the stretch in which a JSON object is open.
 */
#include "gamtool/export_table.h"

#include <charconv>
#include <cstdio>

#include "errors/run_error.h"
#include "gamtool/export_text.h"

namespace gamtool {

namespace {

constexpr std::string_view kColumns =
    "freq_mhz,gamma_mag,gamma_deg,r_ohm,x_ohm,return_loss_db,vswr,mismatch_loss_db,q";
constexpr std::string_view kExactColumns = ",r_exact_ohm,x_exact_ohm,r_rel_err,x_rel_err";
constexpr std::string_view kCsvLineEnd = "\r\n";

// A part of the exact impedance, to the nearest double.
Figure exact_figure(const ExactImpedance& z, long double part) {
  // At G = 1 the parts of z hold no result, so defined has to be asked before either is used.
  return z.defined ? Figure::of(static_cast<double>(part)) : Figure::undefined();
}

// The value of kelvor's number text of a single, exactly.
long double table_value(float value) {
  std::string text;
  put_kelvor_text(text, value);
  long double v = 0;
  // The single nearest 0.1 prints as ".1" and counts here as 0.1, not as the 0.1000000015 it
  // holds, so the error measured is that of the printed table.
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

ExportRow export_row(const FieldRead& z0, const GamRecord& record, bool exact) {
  ExportRow row;
  row.frequency = record.frequency();
  row.magnitude = record.magnitude();
  row.degrees = record.angle_degrees();
  row.r = record.r;
  row.x = record.x;
  row.figures = reflection_figures(row.magnitude, row.degrees);
  if (exact) {
    // The singles go along with the texts because decimal_value falls back on them where a text is
    // no plain decimal.
    row.exact = exact_impedance(decimal_value(z0.text, z0.value),
                                decimal_value(record.fields[1].text, row.magnitude),
                                decimal_value(record.fields[2].text, row.degrees));
    // The table's value is that of its text, which has 7 digits at most.
    if (row.exact.defined) {
      row.r_rel_err = relative_error(table_value(row.r), row.exact.r);
      row.x_rel_err = relative_error(table_value(row.x), row.exact.x);
    }
  }
  return row;
}

ExportWriter::ExportWriter(ExportFormat format, bool exact, bool file_column, BufferedOutput& out)
    : format_(format), exact_(exact), file_column_(file_column), out_(out) {}

// The header names the columns in the order put_row writes them, so the two must change together.
// The JSON bracket gets no line feed, because each object brings its own.
void ExportWriter::begin() {
  if (format_ == ExportFormat::kJson) {
    out_.append("[");
    return;
  }
  std::string header = file_column_ ? "file," : "";
  header += kColumns;
  if (exact_) header += kExactColumns;
  header += kCsvLineEnd;
  out_.append(header);
}

void ExportWriter::end() {
  // With no file written the array comes out as "[]" on one line.
  if (format_ == ExportFormat::kJson) out_.append(files_ == 0 ? "]\n" : "\n]\n");
}

bool ExportWriter::write_file(const std::string& path, std::string_view name, ExportStop& stop,
                              std::string& reason) {
  GamReader reader;
  // A failed open returns before write_rows counts the file, so the next object still gets the
  // right separator.
  if (!reader.open(path, reason)) return false;
  write_rows(reader, name, stop);
  return true;
}

void ExportWriter::write_bytes(std::string_view bytes, std::string_view name, ExportStop& stop) {
  GamReader reader;
  reader.open_bytes(bytes);
  write_rows(reader, name, stop);
}

void ExportWriter::write_rows(GamReader& reader, std::string_view name, ExportStop& stop) {
  const bool json = format_ == ExportFormat::kJson;
  // Both are left over from the file before; an error of 0 must mean that this file's table is
  // whole.
  stop = {};
  rows_ = 0;
  FieldRead z0;
  const bool has_reference = reader.reference(z0);
  if (json) {
    std::string open = files_ == 0 ? "\n{\"file\": " : ",\n{\"file\": ";
    put_json_string(open, name);
    open += ", \"z0\": ";
    if (has_reference) {
      put_kelvor_json(open, z0.value);
    } else {
      open += "null";
    }
    open += ", \"records\": [";
    out_.append(open);
    // Set only once the opening is appended, so that close_failed_file never closes an object that
    // was not begun.
    in_file_ = true;
  }
  ++files_;
  if (!has_reference) {
    stop = {reader.reading_error(), 0};
  } else {
    GamRecord record;
    std::string line;
    bool ended = true;
    while (reader.next(record)) {
      if (!record.in_table) {
        // The reader still hands over a record that kelvor's table does not hold. Its own error is
        // the stop, and ended keeps the reader's stop from replacing it below.
        stop = {record.error, record.number};
        ended = false;
        break;
      }
      line.clear();
      put_row(line, name, export_row(z0, record, exact_));
      out_.append(line);
      // Counted after put_row, which takes a count of 0 to mean that no comma is due.
      ++rows_;
    }
    if (ended) stop = {reader.stop().error, reader.stop().record};
  }
  if (json) {
    std::string close = rows_ == 0 ? "], \"stopped\": " : "\n], \"stopped\": ";
    if (stop.error == 0) {
      close += "null";
    } else {
      close += "{\"error\": ";
      put_json_string(close, error_name(stop.error));
      close += ", \"record\": " + std::to_string(stop.record) + "}";
    }
    close += "}";
    out_.append(close);
    in_file_ = false;
  }
}

void ExportWriter::put_row(std::string& line, std::string_view name, const ExportRow& row) {
  const ReflectionFigures& f = row.figures;
  if (format_ == ExportFormat::kCsv) {
    if (file_column_) {
      put_csv_field(line, name);
      line += ',';
    }
    for (const float v : {row.frequency, row.magnitude, row.degrees, row.r, row.x}) {
      put_kelvor_text(line, v);
      line += ',';
    }
    for (const Figure* figure : {&f.return_loss_db, &f.vswr, &f.mismatch_loss_db, &f.q}) {
      // The loop goes over addresses so that the last figure can be told from one of equal value,
      // and the comma after it left out.
      put_csv_figure(line, *figure);
      if (figure != &f.q) line += ',';
    }
    if (exact_) {
      line += ',';
      put_csv_figure(line, exact_figure(row.exact, row.exact.r));
      line += ',';
      put_csv_figure(line, exact_figure(row.exact, row.exact.x));
      line += ',';
      put_csv_figure(line, row.r_rel_err);
      line += ',';
      put_csv_figure(line, row.x_rel_err);
    }
    line += kCsvLineEnd;
    return;
  }
  line += rows_ == 0 ? "\n  {" : ",\n  {";
  const struct {
    const char* name;
    float value;
  } texts[] = {{"freq_mhz", row.frequency},
               {"gamma_mag", row.magnitude},
               {"gamma_deg", row.degrees},
               {"r_ohm", row.r},
               {"x_ohm", row.x}};
  for (const auto& t : texts) {
    line += '"';
    line += t.name;
    line += "\": ";
    put_kelvor_json(line, t.value);
    // A comma can follow every one of these, since at least four figures come after them.
    line += ", ";
  }
  const struct {
    const char* name;
    Figure value;
  } figures[] = {{"return_loss_db", f.return_loss_db},
                 {"vswr", f.vswr},
                 {"mismatch_loss_db", f.mismatch_loss_db},
                 {"q", f.q},
                 {"r_exact_ohm", exact_figure(row.exact, row.exact.r)},
                 {"x_exact_ohm", exact_figure(row.exact, row.exact.x)},
                 {"r_rel_err", row.r_rel_err},
                 {"x_rel_err", row.x_rel_err}};
  // The last four entries belong to the exact columns; the entry at shown - 1 closes the object.
  const std::size_t shown = exact_ ? 8 : 4;
  for (std::size_t i = 0; i < shown; ++i) {
    line += '"';
    line += figures[i].name;
    line += "\": ";
    put_json_figure(line, figures[i].value);
    line += i + 1 == shown ? "}" : ", ";
  }
}

void ExportWriter::close_failed_file() {
  // Nothing is open in CSV, between files or after a first call, and then nothing is written.
  if (!in_file_) return;
  const std::string_view error = kelvor::error_message(kelvor::kOutOfMemory);
  char close[96];
  // A row is appended only when complete, so rows_ counts whole rows and the failure is put at the
  // record after them. The precision argument is needed because a string_view need not end in a
  // zero byte.
  std::snprintf(close, sizeof close, "%s], \"stopped\": {\"error\": \"%.*s\", \"record\": %zu}}",
                rows_ == 0 ? "" : "\n", static_cast<int>(error.size()), error.data(), rows_ + 1);
  out_.append(close);
  in_file_ = false;
}

}  // namespace gamtool
