// A batch of table records: the three field texts of each as they were read,
// and the table line each converts to.  The run reads the fields of a batch
// in order; any thread may convert it; the run then writes its lines in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/print.h"
#include "textio/record_reader.h"

namespace kelvor {

struct RecordBatch {
  static constexpr std::size_t kRecords = 1024;
  static constexpr std::size_t kTextBytes = 24576;

  // The texts.  A record is counted once all three of its fields are in;
  // fields_read says how many of the next one are.
  std::size_t count = 0;
  unsigned fields_read = 0;
  // The lines: records before converted have theirs; the one at converted
  // (when below count) faulted, and nothing after it was converted.
  std::size_t converted = 0;

  void clear() { count = fields_read = converted = text_used_ = 0; }
  // Room for one more record whatever the length of its fields (a plain
  // record lies in a channel buffer of 512 bytes).
  bool has_room() const {
    return count < kRecords && kTextBytes - text_used_ >= kRecordFields * FieldText::kWindow;
  }
  static_assert(kRecordFields * FieldText::kWindow >= 512);
  // A whole record whose texts lie in this order in one stretch of memory,
  // as read_plain_record gives them: the stretch is copied at once.
  void add_record(const std::string_view (&fields)[kRecordFields]) {
    const char* const from = fields[0].data();
    const std::size_t size = static_cast<std::size_t>(fields[kRecordFields - 1].data() - from) +
                             fields[kRecordFields - 1].size();
    std::memcpy(bytes_ + text_used_, from, size);
    std::memset(bytes_ + text_used_ + size, 0, kTextReadSlack);
    for (unsigned k = 0; k < kRecordFields; ++k) {
      texts_[count][k] = {static_cast<std::uint16_t>(
                              text_used_ + static_cast<std::size_t>(fields[k].data() - from)),
                          static_cast<std::uint8_t>(fields[k].size())};
    }
    text_used_ += size;
    ++count;
  }
  void add_field(std::string_view text) {
    Span& s = texts_[count][fields_read];
    s.start = static_cast<std::uint16_t>(text_used_);
    s.size = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes_ + text_used_, text.data(), text.size());
    std::memset(bytes_ + text_used_ + text.size(), 0, kTextReadSlack);
    text_used_ += text.size();
    if (++fields_read == kRecordFields) {
      fields_read = 0;
      ++count;
    }
  }
  // Field k of record i; i == count names the record being read.  As a text
  // of a channel buffer, it has kTextReadSlack readable bytes after it.
  std::string_view field(std::size_t i, unsigned k) const {
    return {bytes_ + texts_[i][k].start, texts_[i][k].size};
  }

  // The lines are set in the order of the records, from the first, and lie
  // one after the other: those of the first n records.
  std::string_view lines_of_first(std::size_t n) const { return {lines_, line_start(n)}; }
  void set_line(std::size_t i, float frequency, float r, float x) {
    const std::size_t start = line_start(i);
    line_end_[i] =
        static_cast<std::uint16_t>(start + number_record_line(frequency, r, x, lines_ + start));
  }

 private:
  struct Span {
    std::uint16_t start;
    std::uint8_t size;
  };
  static_assert(FieldText::kWindow <= 255 && kTextBytes <= 65536);
  static_assert(kRecords * kNumberLineBytes <= 65535);
  std::size_t line_start(std::size_t i) const { return i == 0 ? 0 : line_end_[i - 1]; }

  std::size_t text_used_ = 0;
  // The texts and the lines, both held compactly: the pages that typical
  // short texts leave untouched are never made resident.
  Span texts_[kRecords + 1][kRecordFields];
  char bytes_[kTextBytes + kTextReadSlack];
  std::uint16_t line_end_[kRecords];
  char lines_[kRecords * kNumberLineBytes];
};

// Converts the records of a batch with the reference impedance z0, as the run
// converts one record, up to the first that faults; sets converted.  For any
// thread: a fault raises nothing.
void convert_batch(RecordBatch& batch, float z0);

}  // namespace kelvor
