/*
 * Converts between Touchstone text and .GAM files, in either direction, onto an output the caller
 * supplies. Towards .GAM, blocks of input pass through a TouchstoneReader, and the points it
 * releases go to the warnings and the buffered output. Towards Touchstone, a GamReader hands its
 * records one by one to a callback, in two passes where the head needs the count of points. Both
 * functions report through the struct they return, which keeps a failed input, a bad text and a
 * failed write apart.
 */
#include "gamtool/touchstone_files.h"

#include <memory>

#include "errors/run_error.h"
#include "gamtool/buffered_output.h"
#include "gamtool/gam_records.h"
#include "gamtool/gam_warnings.h"
#include "platform/files.h"

namespace gamtool {

namespace {

constexpr std::size_t kBlock = 65536;

// An input of the host, closed at the end of its life.
class HostReading {
 public:
  explicit HostReading(const std::string& path) : input_(kelvor::platform::open_host_input(path)) {}
  ~HostReading() { kelvor::platform::close_host_input(input_); }
  HostReading(const HostReading&) = delete;
  HostReading& operator=(const HostReading&) = delete;
  bool opened(std::string& reason) const {
    if (input_.handle >= 0) return true;
    reason = kelvor::platform::reason_of(input_.error);
    return false;
  }
  // Returns the number of bytes read, which callers take as the end of the input when 0, or -1
  // with the reason set.
  long read(char* into, std::size_t size, std::string& reason) {
    const kelvor::platform::IoResult r =
        kelvor::platform::read_block_quietly(input_.handle, into, size, false);
    if (r.condition == kelvor::platform::Condition::kOk) return static_cast<long>(r.count);
    reason = kelvor::platform::reason_of(r.error);
    return -1;
  }

 private:
  kelvor::platform::HostInput input_;
};

// The line of a byte offset of a file, by reading it again: 1 and a line
// feed before it each; 0 where the file cannot be read again.
std::size_t line_of_offset(const std::string& path, std::size_t offset) {
  if (path == "-") return 0;
  HostReading input(path);
  std::string reason;
  if (!input.opened(reason)) return 0;
  std::size_t line = 1, at = 0;
  auto block = std::make_unique<char[]>(kBlock);
  while (at < offset) {
    const long n = input.read(block.get(), kBlock, reason);
    // A file that now ends before the offset gives the last line reached; a failed read gives 0.
    if (n <= 0) return n < 0 ? 0 : line;
    for (long i = 0; i < n && at < offset; ++i, ++at) line += block[i] == '\n';
  }
  return line;
}

}  // namespace

GamOfTouchstone write_gam_of_touchstone(const std::string& input, const TouchstoneRequest& request,
                                        kelvor::platform::ReplacingFile& out) {
  GamOfTouchstone run;
  HostReading in(input);
  if (!in.opened(run.input_failure)) return run;
  TouchstoneReader reader(request);
  BufferedOutput file(out);
  std::unique_ptr<RecordWarnings> warnings;
  std::vector<TouchstonePoint> points;
  // The points given so far to the .GAM file, its reference first.
  const auto write_points = [&] {
    reader.take_points(points);
    for (const TouchstonePoint& p : points) {
      // The reader's reference is final only once a point has been given, so the first line waits
      // for the first point. An empty `warnings` marks that it is still to be written.
      if (!warnings) {
        run.reference_ohms = reader.reference_ohms();
        warnings = std::make_unique<RecordWarnings>(run.reference_ohms);
        file.append(gam_reference_line(run.reference_ohms));
        if (file.error() != 0) return false;
      }
      warnings->add(p.record, p.exact_frequency_mhz);
      ++run.records;
      file.append(gam_record_line(p.record));
      if (file.error() != 0) return false;
    }
    return true;
  };
  auto block = std::make_unique<char[]>(kBlock);
  bool read = true;
  for (;;) {
    const long n = in.read(block.get(), kBlock, run.input_failure);
    if (n < 0) return run;
    // The end of input can release one more point, since the reader holds each back until the next
    // line. The loop therefore writes points after finish() too, before it leaves.
    read = n == 0 ? reader.finish() : reader.take(std::string_view(block.get(), n));
    if (!read) break;
    if (!write_points()) {
      run.write_error = file.error();
      return run;
    }
    if (n == 0) break;
  }
  // Copied ahead of the refusal test, so a refused run also carries what was found up to there.
  run.reading = reader.reading();
  if (!read) {
    run.refused = true;
    run.error = reader.error();
    return run;
  }
  if (!file.write()) {
    run.write_error = file.error();
    return run;
  }
  if (warnings) run.warnings = warnings->warnings();
  return run;
}

TouchstoneOfGam write_touchstone_of_gam(const std::string& input, std::string_view source,
                                        const TouchstoneLayout& layout,
                                        kelvor::platform::ReplacingFile& out) {
  TouchstoneOfGam run;
  // Reads the records, each to `record`; false at the end or where the
  // reading fails, which run then says.
  const auto read_records = [&](const auto& record) {
    GamReader reader;
    if (!reader.open(input, run.input_failure)) return false;
    FieldRead z0;
    if (!reader.reference(z0)) {
      run.error = reader.reading_error();
      run.error_offset = reader.reading_error_offset();
      return false;
    }
    // A null record announces the reference impedance, once and before any record.
    if (!record(nullptr, z0.value)) return false;
    GamRecord r;
    while (reader.next(r)) {
      // A field that reads to no number ends the reading as it ends
      // kelvor's run; its computation is no matter here.
      for (const FieldRead& f : r.fields) {
        if (f.error == 0) continue;
        run.error = f.error;
        run.error_offset = f.offset;
        return false;
      }
      if (!record(&r, z0.value)) return false;
    }
    // next() is false both at the end and on an error; only the error code tells them apart.
    if (reader.reading_error() != 0) {
      run.error = reader.reading_error();
      run.error_offset = reader.reading_error_offset();
      return false;
    }
    return true;
  };
  const auto failed = [&] {
    if (run.error != 0) run.error_line = line_of_offset(input, run.error_offset);
    return run;
  };
  // 2.0 gives the count of points before them.
  std::size_t count = 0;
  const auto counted = [&count](const GamRecord* r, float) {
    if (r != nullptr) ++count;
    return true;
  };
  // The counting pass comes before any output is appended, so a bad field ends the run with
  // nothing written. For other versions the count stays 0.
  if (layout.version == TouchstoneVersion::k2_0 && !read_records(counted)) return failed();
  BufferedOutput file(out);
  const bool read = read_records([&](const GamRecord* r, float z0) {
    if (r == nullptr) {
      file.append(touchstone_head(z0, source, layout, count));
    } else {
      ++run.records;
      file.append(touchstone_line({r->frequency(), r->magnitude(), r->angle_degrees()}, layout));
    }
    return file.error() == 0;
  });
  // A pass stopped with neither a field error nor an input failure was stopped by the callback,
  // which returns false only when the output has failed.
  if (!read && run.error == 0 && run.input_failure.empty()) {
    run.write_error = file.error();
    return run;
  }
  if (!read) return failed();
  file.append(touchstone_tail(run.records, layout));
  if (!file.write()) run.write_error = file.error();
  return run;
}

}  // namespace gamtool
