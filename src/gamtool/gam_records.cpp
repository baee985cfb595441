#include "gamtool/gam_records.h"

#include "app/reflection.h"
#include "errors/float_env.h"
#include "errors/run_error.h"
#include "gamtool/memory_channel.h"
#include "gamtool/table.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"

namespace gamtool {

struct GamReader::State {
  std::string bytes;
  std::unique_ptr<MemoryChannel> input;
  kelvor::FieldText text;
  RunStop stop;
  bool stopped = false;  // the run's stop is known
  bool ended = false;    // the reading has ended
  std::size_t records = 0;
  std::size_t fixed = 0;

  void start(bool crlf_fix) {
    if (crlf_fix) bytes = crlf_fixed(bytes, fixed);
    input = std::make_unique<MemoryChannel>(bytes);
  }
  float z0 = 0;

  void stop_at(int error, std::size_t record, std::size_t offset) {
    if (stopped) return;
    stopped = true;
    stop = {error, record, record == 0 ? 0 : record - 1, offset};
  }
  // One field: false where its reading fails.
  bool read_field(FieldRead& f) {
    f.offset = input->offset();
    while (f.offset < bytes.size() && bytes[f.offset] == ' ') ++f.offset;
    kelvor::SpeculativeWork quietly;
    try {
      kelvor::read_field_text(input->channel(), text);
    } catch (const kelvor::SpeculativeFault& e) {
      kelvor::reset_floating_point();
      ended = true;
      stop_at(e.number, records, f.offset);
      return false;
    }
    f.next = input->offset();
    f.text.assign(text.view());
    f.error = 0;
    f.value = 0;
    try {
      f.value = kelvor::scan_single(text.view()).value;
    } catch (const kelvor::SpeculativeFault& e) {
      kelvor::reset_floating_point();
      f.error = e.number;
    }
    return true;
  }
};

GamReader::GamReader() : state_(std::make_unique<State>()) {}
GamReader::~GamReader() = default;

bool GamReader::open(const std::string& path, std::string& reason, bool crlf_fix) {
  const kelvor::platform::HostInput in = kelvor::platform::open_host_input(path);
  if (in.handle < 0) {
    reason = kelvor::platform::reason_of(in.error);
    return false;
  }
  state_ = std::make_unique<State>();
  char block[65536];
  for (;;) {
    const kelvor::platform::IoResult r =
        kelvor::platform::read_block_quietly(in.handle, block, sizeof block, false);
    if (r.condition != kelvor::platform::Condition::kOk) {
      kelvor::platform::close_host_input(in);
      reason = "the file cannot be read";
      return false;
    }
    if (r.count == 0) break;
    state_->bytes.append(block, r.count);
  }
  kelvor::platform::close_host_input(in);
  state_->start(crlf_fix);
  return true;
}

void GamReader::open_bytes(std::string_view bytes, bool crlf_fix) {
  state_ = std::make_unique<State>();
  state_->bytes.assign(bytes);
  state_->start(crlf_fix);
}

bool GamReader::reference(FieldRead& z0) {
  State& s = *state_;
  if (!s.read_field(z0)) return false;
  if (z0.error != 0) {
    s.ended = true;
    s.stop_at(z0.error, 0, z0.offset);
    return false;
  }
  s.z0 = z0.value;
  return true;
}

bool GamReader::next(GamRecord& record) {
  State& s = *state_;
  if (s.ended) return false;
  if (s.input->at_end()) {
    s.ended = true;
    if (!s.stopped) {
      s.stopped = true;
      s.stop = {0, 0, s.records, 0};
    }
    return false;
  }
  ++s.records;
  record = GamRecord{};
  record.number = s.records;
  const bool stopped_before = s.stopped;
  for (FieldRead& f : record.fields) {
    if (!s.read_field(f)) return false;
    if (f.error != 0 && record.error == 0) {
      record.error = f.error;
      s.stop_at(f.error, record.number, f.offset);
    }
  }
  record.angle_radians = record.angle_degrees();
  if (record.error == 0) {
    kelvor::SpeculativeWork quietly;
    try {
      const kelvor::Impedance z =
          kelvor::convert_reflection(s.z0, record.magnitude(), record.angle_radians);
      record.r = z.r;
      record.x = z.x;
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
std::size_t GamReader::line_feeds_fixed() const { return state_->fixed; }

std::string_view error_name(int error) { return kelvor::error_message(error); }

}  // namespace gamtool
