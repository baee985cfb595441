#include "gamtool/field_bytes.h"

#include <cassert>

#include "textio/field_input.h"

namespace gamtool {

namespace {

// Bytes after a byte 1A that hold nothing a reader would miss.
constexpr bool is_filler(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == 0 || b == kelvor::kEndOfFileByte;
}

}  // namespace

void FieldBytesWatch::bytes_read(const unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char b = bytes[i];
    if (has_end_byte_) {
      data_after_end_byte_ = data_after_end_byte_ || !is_filler(b);
    } else if (b == kelvor::kEndOfFileByte) {
      has_end_byte_ = true;
      end_byte_ = seen_;
      end_byte_line_ = line_feeds_ + 1;
    }
    window_[seen_ % kWindow] = b;
    ++seen_;
    line_feeds_ += b == '\n';
  }
  measure();
}

// The field's text by the rule of kelvor's field reading: the blanks before
// it passed over, then every byte up to a comma, a blank, a carriage return
// that follows no line feed, or the end of the data (a byte 1A); zero bytes
// and a carriage return after a line feed are passed over, and tabs and line
// feeds before the first byte kept are dropped.
void FieldBytesWatch::measure() {
  while (pos_ < seen_ && (phase_ == Phase::kBlanks || phase_ == Phase::kText)) {
    const unsigned char b = byte_at(pos_);
    if (phase_ == Phase::kBlanks) {
      if (b == kelvor::kEndOfFileByte) {
        phase_ = Phase::kNoField;
        break;
      }
      if (b != ' ') {
        phase_ = Phase::kText;
        field_ = FieldBytes{};
        field_.start = pos_;
        field_.line = line_feeds_at_pos_ + 1;
        after_line_feed_ = false;
      }
    }
    if (phase_ == Phase::kText) {
      if (b == ',' || b == ' ' || b == kelvor::kEndOfFileByte || (b == '\r' && !after_line_feed_)) {
        phase_ = Phase::kEnd;
        field_end_ = pos_;
        line_feeds_at_end_ = line_feeds_at_pos_;
        break;
      }
      if (b == '\r') {
        after_line_feed_ = false;
      } else if (b == 0) {
        ++field_.zero_bytes;
      } else if (b == '\n') {
        if (field_.length != 0) ++field_.length;
        if (previous_ != '\r' && !field_.has_bare_line_feed) {
          field_.has_bare_line_feed = true;
          field_.bare_line_feed = pos_;
          field_.bare_line_feed_line = line_feeds_at_pos_ + 1;
        }
        after_line_feed_ = true;
      } else {
        if (b != '\t' || field_.length != 0) ++field_.length;
        after_line_feed_ = false;
      }
    }
    line_feeds_at_pos_ += b == '\n';
    previous_ = b;
    ++pos_;
  }
}

void FieldBytesWatch::field_read(std::size_t start, std::size_t next) {
  // A text that runs to the end of the input ends there.
  if (phase_ == Phase::kText && pos_ == seen_) {
    phase_ = Phase::kEnd;
    field_end_ = pos_;
    line_feeds_at_end_ = line_feeds_at_pos_;
  }
  assert(phase_ == Phase::kEnd && field_.start == start && field_end_ <= next && next <= seen_);
  assert(seen_ - next < kWindow / 2);
  (void)start;
  if (done_count_ == taken_) done_count_ = taken_ = 0;
  assert(done_count_ < sizeof done_ / sizeof done_[0]);
  done_[done_count_++] = field_;
  // What lies between the text's end and next is its delimiter: blanks, a
  // comma or a carriage return, and a line feed after that one.
  line_feeds_at_pos_ = line_feeds_at_end_;
  if (next > field_end_ && byte_at(next - 1) == '\n') ++line_feeds_at_pos_;
  pos_ = next;
  previous_ = next > 0 ? byte_at(next - 1) : -1;
  phase_ = Phase::kBlanks;
  measure();
}

bool FieldBytesWatch::take(FieldBytes& field) {
  if (taken_ == done_count_) return false;
  field = done_[taken_++];
  return true;
}

std::size_t FieldBytesWatch::line_of(std::size_t offset) const {
  assert(offset <= seen_ && seen_ - offset <= kWindow / 2);
  std::size_t lines = line_feeds_;
  for (std::size_t i = offset; i < seen_; ++i) lines -= byte_at(i) == '\n';
  return lines + 1;
}

}  // namespace gamtool
