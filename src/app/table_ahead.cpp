#include "app/table_ahead.h"

#include <exception>
#include <memory>

#include "app/conversion_run.h"
#include "app/conversion_workers.h"
#include "app/run_sites.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"

namespace kelvor {

namespace {

static_assert(RecordBatch::kFields == kRecordFields);

// The fields of a record of a batch, as the run's loop takes them in after
// reading them.  An error of the input read in place of field `failed_at`
// comes up there, at the call where the reading raised it.
class BatchFields {
 public:
  BatchFields(const RecordBatch& batch, std::size_t record) : batch_(batch), record_(record) {}
  BatchFields(const RecordBatch& batch, std::size_t record, unsigned failed_at,
              std::exception_ptr error, CallSite site)
      : batch_(batch),
        record_(record),
        failed_at_(failed_at),
        error_(std::move(error)),
        site_(site) {}

  RecordFields reader() {
    return {[](void* self, unsigned k) { return static_cast<BatchFields*>(self)->field(k); }, this};
  }

 private:
  float field(unsigned k) {
    if (k == failed_at_) {
      set_call_site(site_);
      std::rethrow_exception(error_);
    }
    return scan_single(batch_.field(record_, k)).value;
  }

  const RecordBatch& batch_;
  const std::size_t record_;
  const unsigned failed_at_ = kRecordFields;
  const std::exception_ptr error_;
  const CallSite site_{};
};

// The lines of a batch taken back.  A record that faulted ahead is done again
// as the run's loop does it, which raises its error in its place: the writes
// of the lines before it are settled first.
void write_converted(const RecordBatch& batch, float z0, BehindWrites& writes) {
  at(kAtDataLine);
  writes.write_lines(batch.lines_of_first(batch.converted));
  if (batch.converted == batch.count) return;
  writes.settle();
  for (std::size_t i = batch.converted; i < batch.count; ++i) {
    BatchFields fields(batch, i);
    convert_record(z0, fields.reader());
  }
}

void write_all_converted(ConversionWorkers& workers, float z0, BehindWrites& writes) {
  while (!workers.none_handed_over()) {
    workers.take_back([&](const RecordBatch& batch) { write_converted(batch, z0, writes); });
  }
}

// The run's loop with the conversions done ahead.  The run reads the field
// texts of a batch of records, hands the batch over and writes the lines of
// the batches in their order, so that the files see the same reads and
// writes as in the run's loop: the input's earlier, the table's later.  An
// error of the input itself comes after the lines of the records before it,
// after their faults and failed writes, and after the conversion of the
// fields of its record read so far.
void convert_ahead(Channel& input, Channel& output, float z0, ConversionWorkers& workers) {
  BehindWrites writes(output);
  FieldText field;
  std::string_view plain[RecordBatch::kFields];
  for (bool ended = false; !ended;) {
    if (workers.all_handed_over()) {
      workers.take_back([&](const RecordBatch& batch) { write_converted(batch, z0, writes); });
    }
    RecordBatch& batch = workers.batch_to_fill();
    try {
      while (batch.has_room()) {
        if (read_plain_record(input, plain)) {
          batch.add_record(plain);
          continue;
        }
        at(kAtEndTest);
        if (at_end_of_file(input.number) != 0) {
          ended = true;
          break;
        }
        for (RunSite site : kFieldSites) {
          at(site);
          read_field_text(input, field);
          batch.add_field(field.view());
        }
      }
    } catch (...) {
      // Everything before the record being read comes first.
      const CallSite site = error_state().site;
      std::exception_ptr error = std::current_exception();
      const unsigned fields_read = batch.fields_read;
      workers.hand_over();
      write_all_converted(workers, z0, writes);
      at(kAtDataLine);
      writes.settle();
      if (fields_read == 0 && site.offset == kAtEndTest) {
        set_call_site(site);
        std::rethrow_exception(error);
      }
      // The fields read before it, then the reading's own error in its place.
      BatchFields fields(batch, batch.count, fields_read, std::move(error), site);
      convert_record(z0, fields.reader());
      throw;  // not reached: the record raises at its failed field
    }
    workers.hand_over();
  }
  write_all_converted(workers, z0, writes);
  at(kAtDataLine);
  writes.settle();
}

}  // namespace

bool convert_table_ahead(Channel& input, Channel& output, float z0, const RunOptions& options) {
  if (options.threads == 1 || !reads_regular_file(input) || !writes_plain_file(output)) return false;
  if (input_bytes_left(input) < options.ahead_from_bytes) return false;
  const unsigned threads = table_threads(options);
  if (threads < 2) return false;
  std::unique_ptr<ConversionWorkers> workers;
  try {
    workers = std::make_unique<ConversionWorkers>(threads - 1, z0);
  } catch (const std::exception&) {
    return false;  // no threads or no memory for them: the run converts on its own
  }
  if (reads_ahead(options)) read_channel_ahead(input);
  convert_ahead(input, output, z0, *workers);
  return true;
}

}  // namespace kelvor
