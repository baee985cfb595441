// The records of an input channel as the run reads them: before each record
// the end test, then its three fields, each read and scanned to a single at a
// call of its own.  Every loop over a table's records reads through this one
// reader: the run's own, the reading of the batches converted ahead, and the
// companion command's.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/field_input.h"
#include "textio/number_scan.h"

namespace kelvor {

// The fields of a record, in the order they are read: frequency, magnitude, angle.
inline constexpr unsigned kRecordFields = 3;

// The calls of a record's reading: an error raised in a step names the call
// of that step in the fatal report.
struct RecordSites {
  CallSite end_test;
  CallSite fields[kRecordFields];
};

// The values of a record's texts, each scanned by itself at the call of its
// field: the first that fails raises its error there.  sites may be null.
inline void scan_each_field(std::span<const std::string_view> texts, float* values,
                            const RecordSites* sites) {
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (sites != nullptr) set_call_site(sites->fields[k]);
    values[k] = scan_single(texts[k]).value;
  }
}

// The same, all at once where every text is a short plain number
// (scan_short_plain), whose scan cannot fail.
// requires the texts as for scan_short_plain
inline void scan_fields(std::span<const std::string_view> texts, float* values,
                        const RecordSites* sites) {
  if (!scan_short_plain(texts, values)) scan_each_field(texts, values, sites);
}

class RecordReader {
 public:
  // sites: the calls the reading's errors name, or null where none is named
  // (a thread other than the run's must not touch the run's error state).
  // requires input is open for input
  RecordReader(Channel& input, const RecordSites* sites) : input_(input), sites_(sites) {
    assert(input.mode() == kInputMode);
  }

  // The next record's values: false where the end test finds the end of the
  // data.  A record of the common shape is taken from the buffer in one
  // piece, as read_plain_record gives it (its reading cannot fail, so its
  // texts are scanned afterwards, in their order, each at its call); and
  // where all its texts are short plain numbers, whose scans cannot fail
  // either, the record after it is taken the same way before this one goes
  // back to the caller, so that the work of the two overlaps.  Nothing of
  // that early reading can be seen: where the next record is not of that
  // shape, its reading waits for the next call.
  [[gnu::always_inline]] bool next(float (&values)[kRecordFields]) {
    if (early_ == Early::kNone && read_plain_record(input_, plain_)) {
      if (!scan_short_plain(plain_, early_values_)) {
        scan_each_field(plain_, values, sites_);
        return true;
      }
      early_ = Early::kValues;
    }
    if (early_ == Early::kValues) {
      for (unsigned k = 0; k < kRecordFields; ++k) values[k] = early_values_[k];
      // The record after it, where it lies in the buffer.
      early_ = Early::kNone;
      if (read_plain_record(input_, plain_))
        early_ = scan_short_plain(plain_, early_values_) ? Early::kValues : Early::kTexts;
      return true;
    }
    if (early_ == Early::kTexts) {
      early_ = Early::kNone;
      scan_each_field(plain_, values, sites_);
      return true;
    }
    return next_by_fields(values);
  }

  // The next record's field texts, unscanned: false where the end test finds
  // the end of the data.  A record of the common shape goes to
  // take.record(texts), its three texts lying in this order in one stretch
  // of memory, valid until the channel reads its next block; any other to
  // take.field(k, text) as each field is read, before the next is read, so
  // that a failed reading comes after the fields before it.  A Take without
  // record() has every record read field by field; one whose field() takes
  // a third argument is given the offset in the input where the field's text
  // starts (after the blanks before it).
  template <class Take>
  bool next_texts(Take& take) {
    assert(early_ == Early::kNone);
    if constexpr (requires { take.record(plain_); }) {
      if (read_plain_record(input_, plain_)) {
        take.record(plain_);
        return true;
      }
    }
    if (end_test()) return false;
    for (unsigned k = 0; k < kRecordFields; ++k) {
      at_field(k);
      if constexpr (requires { take.field(k, text_.view(), std::uint64_t{}); }) {
        std::uint64_t start = 0;
        read_field_text(input_, text_, &start);
        take.field(k, text_.view(), start);
      } else {
        read_field_text(input_, text_);
        take.field(k, text_.view());
      }
    }
    return true;
  }

 private:
  enum class Early : unsigned char { kNone, kValues, kTexts };

  // The end test before a record: true at the end of the data.
  bool end_test() {
    if (sites_ != nullptr) set_call_site(sites_->end_test);
    return at_end_of_data(input_);
  }
  void at_field(unsigned k) {
    if (sites_ != nullptr) set_call_site(sites_->fields[k]);
  }
  // The end test and three read statements, each field scanned as it is read.
  [[gnu::noinline]] bool next_by_fields(float (&values)[kRecordFields]) {
    if (end_test()) return false;
    for (unsigned k = 0; k < kRecordFields; ++k) {
      at_field(k);
      read_field_text(input_, text_);
      values[k] = scan_single(text_.view()).value;
    }
    return true;
  }

  Channel& input_;
  const RecordSites* const sites_;
  Early early_ = Early::kNone;
  std::string_view plain_[kRecordFields];
  float early_values_[kRecordFields];
  FieldText text_;
};

}  // namespace kelvor
