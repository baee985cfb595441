#include "gamtool/gam_records.h"

#include <cassert>

#include "app/record_step.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "gamtool/byte_sources.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"
#include "textio/record_reader.h"

namespace gamtool {

namespace {

// A field text as the run reads it, and its scan; a scan's error is kept, not raised.
void take_field(FieldRead& f, std::string_view text, std::uint64_t start, std::uint64_t next) {
  f.offset = start;
  f.next = next;
  f.text.assign(text);
  f.value = 0;
  f.end = 0;
  f.error = 0;
  try {
    const kelvor::ScanResult r = kelvor::scan_single(text);
    f.value = r.value;
    f.end = r.end;
  } catch (const kelvor::SpeculativeFault& e) {
    kelvor::reset_floating_point();
    f.error = e.number;
  }
}

// R and X of a record, as the run's step computes them.
struct Computed {
  GamRecord& record;
  void at_conversion() {}
  void put(float, kelvor::Impedance z, float angle) {
    record.r = z.r;
    record.x = z.x;
    record.angle_radians = angle;
  }
};

}  // namespace

struct GamReader::State {
  InputOf input;
  ReadingWatch* watch = nullptr;
  std::unique_ptr<kelvor::RecordReader> records;
  kelvor::FieldText text;
  float z0 = 0;
  bool reference_read = false;
  RunStop stop;
  bool stopped = false;  // the run's stop is known
  bool ended = false;    // the reading has ended
  int reading_error = 0;
  std::size_t reading_error_offset = 0;
  std::size_t records_read = 0;

  void stop_at(int error, std::size_t record, std::size_t offset) {
    if (stopped) return;
    stopped = true;
    stop = {error, record, record == 0 ? 0 : record - 1, offset};
  }

  // The reading itself failed, in the reference impedance (record 0) or a
  // record, at the offset: nothing more can be read.
  void end_reading(int error, std::size_t record, std::size_t offset) {
    ended = true;
    reading_error = error;
    reading_error_offset = offset;
    stop_at(error, record, offset);
  }

  // A field read, its scan, and the watch told of it.
  void take(FieldRead& f, std::string_view text, std::uint64_t start) {
    take_field(f, text, start, input.channel().offset());
    if (watch != nullptr) watch->field_read(f.offset, f.next);
  }

  // The fields of a record as the reader gives them, one by one.
  struct Fields {
    State& state;
    GamRecord& record;
    void field(unsigned k, std::string_view text, std::uint64_t start) {
      FieldRead& f = record.fields[k];
      state.take(f, text, start);
      record.fields_read = k + 1;
      // The run stops at the first field whose scan fails, before it reads another.
      if (f.error != 0 && record.error == 0) {
        record.error = f.error;
        state.stop_at(f.error, record.number, f.offset);
      }
    }
  };
};

GamReader::GamReader() : state_(std::make_unique<State>()) {}
GamReader::~GamReader() = default;

bool GamReader::open(const std::string& path, std::string& reason, bool crlf_fix,
                     ReadingWatch* watch) {
  state_ = std::make_unique<State>();
  state_->watch = watch;
  if (!state_->input.open(path, reason, crlf_fix, watch)) return false;
  state_->records = std::make_unique<kelvor::RecordReader>(state_->input.channel(), nullptr);
  return true;
}

void GamReader::open_bytes(std::string_view bytes, bool crlf_fix, ReadingWatch* watch) {
  state_ = std::make_unique<State>();
  state_->watch = watch;
  state_->input.open_bytes(bytes, crlf_fix, watch);
  state_->records = std::make_unique<kelvor::RecordReader>(state_->input.channel(), nullptr);
}

bool GamReader::reference(FieldRead& z0) {
  State& s = *state_;
  assert(s.records && !s.reference_read);
  s.reference_read = true;
  kelvor::Channel& channel = s.input.channel();
  kelvor::SpeculativeWork quietly;
  std::uint64_t start = channel.offset();
  try {
    kelvor::read_field_text(channel, s.text, &start);
  } catch (const kelvor::SpeculativeFault& e) {
    kelvor::reset_floating_point();
    s.end_reading(e.number, 0, channel.offset());
    return false;
  }
  s.take(z0, s.text.view(), start);
  if (z0.error != 0) {
    // The run stops at the reference impedance, and nothing after it is read.
    s.end_reading(z0.error, 0, z0.offset);
    return false;
  }
  s.z0 = z0.value;
  return true;
}

bool GamReader::next(GamRecord& record) {
  State& s = *state_;
  assert(s.reference_read);
  if (s.ended) return false;
  record = GamRecord{};
  record.number = s.records_read + 1;
  const bool stopped_before = s.stopped;
  kelvor::SpeculativeWork quietly;
  State::Fields fields{s, record};
  try {
    if (!s.records->next_texts(fields)) {
      s.ended = true;
      if (!s.stopped) {
        s.stopped = true;
        s.stop = {0, 0, s.records_read, 0};
      }
      return false;
    }
  } catch (const kelvor::SpeculativeFault& e) {
    kelvor::reset_floating_point();
    s.end_reading(e.number, record.number, s.input.channel().offset());
    return false;
  }
  ++s.records_read;
  record.angle_radians = record.angle_degrees();
  if (record.error == 0) {
    const float values[kRecordFields] = {record.frequency(), record.magnitude(),
                                         record.angle_degrees()};
    try {
      Computed computed{record};
      kelvor::convert_values(s.z0, values, computed);
    } catch (const kelvor::SpeculativeFault& e) {
      kelvor::reset_floating_point();
      record.error = e.number;
      s.stop_at(e.number, record.number, record.fields[0].offset);
    }
  }
  record.in_table = !stopped_before && record.error == 0;
  return true;
}

const RunStop& GamReader::stop() const { return state_->stop; }
int GamReader::reading_error() const { return state_->reading_error; }
std::size_t GamReader::reading_error_offset() const { return state_->reading_error_offset; }
std::size_t GamReader::line_feeds_fixed() const { return state_->input.line_feeds_fixed(); }

bool GamReader::can_read_again() const { return state_->input.can_read_again(); }

bool GamReader::read_rest() {
  assert(state_->watch != nullptr && state_->ended);
  return state_->input.read_rest();
}

std::string_view error_name(int error) { return kelvor::error_message(error); }

}  // namespace gamtool
