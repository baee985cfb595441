#include "app/table_ahead.h"

#include <exception>
#include <memory>
#include <span>

#include "app/conversion_workers.h"
#include "app/record_step.h"
#include "app/run_sites.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/number_scan.h"
#include "textio/record_reader.h"

namespace kelvor {

namespace {

// The lines of a batch taken back.  A record that faulted ahead is done again
// as the run's loop does it, which raises its error in its place: the writes
// of the lines before it are settled first.
void write_converted(const RecordBatch& batch, float z0, WriteBehindScope& writes) {
  at(kAtDataLine);
  writes.write_lines(batch.lines_of_first(batch.converted));
  if (batch.converted == batch.count) return;
  writes.settle();
  for (std::size_t i = batch.converted; i < batch.count; ++i) {
    const std::string_view texts[kRecordFields] = {batch.field(i, 0), batch.field(i, 1),
                                                   batch.field(i, 2)};
    float values[kRecordFields];
    scan_fields(texts, values, &kRunRecordSites);
    convert_record(z0, values);
  }
}

void write_all_converted(ConversionWorkers& workers, float z0, WriteBehindScope& writes) {
  while (!workers.none_handed_over()) {
    workers.take_back([&](const RecordBatch& batch) { write_converted(batch, z0, writes); });
  }
}

// The texts of the records read, into the batch being filled.
struct BatchTexts {
  RecordBatch& batch;
  void record(const std::string_view (&texts)[kRecordFields]) { batch.add_record(texts); }
  void field(unsigned, std::string_view text) { batch.add_field(text); }
};

// The run's loop with the conversions done ahead.  The run reads the field
// texts of a batch of records, hands the batch over and writes the lines of
// the batches in their order, so that the files see the same reads and
// writes as in the run's loop: the input's earlier, the table's later.  An
// error of the input itself comes after the lines of the records before it,
// after their faults and failed writes, and after the scans of the fields of
// its record read so far.
void convert_ahead(Channel& input, Channel& output, float z0, ConversionWorkers& workers) {
  WriteBehindScope writes(output);
  RecordReader records(input, &kRunRecordSites);
  for (bool ended = false; !ended;) {
    if (workers.all_handed_over()) {
      workers.take_back([&](const RecordBatch& batch) { write_converted(batch, z0, writes); });
    }
    RecordBatch& batch = workers.batch_to_fill();
    BatchTexts texts{batch};
    try {
      while (batch.has_room()) {
        if (!records.next_texts(texts)) {
          ended = true;
          break;
        }
      }
    } catch (...) {
      // Everything before the record being read comes first.
      const CallSite site = error_state().site;
      const std::exception_ptr error = std::current_exception();
      const unsigned fields_read = batch.fields_read;
      workers.hand_over();
      write_all_converted(workers, z0, writes);
      at(kAtDataLine);
      writes.settle();
      // The fields read before it, each scanned at its call, then the reading's own error in its
      // place.
      std::string_view texts[kRecordFields];
      for (unsigned k = 0; k < fields_read; ++k) texts[k] = batch.field(batch.count, k);
      float values[kRecordFields];
      scan_each_field(std::span(texts, fields_read), values, &kRunRecordSites);
      set_call_site(site);
      std::rethrow_exception(error);
    }
    workers.hand_over();
  }
  write_all_converted(workers, z0, writes);
  at(kAtDataLine);
  writes.settle();
}

}  // namespace

bool convert_table_ahead(Channel& input, Channel& output, float z0, const RunOptions& options) {
  if (options.threads == 1 || !input.reads_regular_file() || !output.writes_plain_file())
    return false;
  if (input.input_bytes_left() < options.ahead_from_bytes) return false;
  const unsigned threads = table_threads(options);
  if (threads < 2) return false;
  std::unique_ptr<ConversionWorkers> workers;
  try {
    workers = std::make_unique<ConversionWorkers>(threads - 1, z0);
  } catch (const std::exception&) {
    return false;  // no threads or no memory for them: the run converts on its own
  }
  if (reads_ahead(options)) input.read_ahead();
  convert_ahead(input, output, z0, *workers);
  return true;
}

}  // namespace kelvor
