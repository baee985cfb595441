// What the bytes of a .GAM file's fields hold beyond the text kelvor keeps of
// each, found as the reader goes: the line a field starts on, its full
// length where kelvor's scan window holds only its first 255 bytes, the first
// line feed in it after no carriage return, its zero bytes; and the first byte
// 1A of the file, with what follows it.  The watch keeps a fixed window of the
// last bytes read and a few counts: its memory is the same whatever the size
// of the file or of a field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamtool/gam_records.h"

namespace gamtool {

// What the bytes of one field hold.
struct FieldBytes {
  std::size_t start = 0;  // of its text's first byte
  std::size_t line = 0;   // of start, 1-based, lines ended by line feeds
  // The bytes of its text as kelvor's field reading keeps them, were there no
  // window: all but its zero bytes, the carriage returns after a line feed
  // and the tabs and line feeds before its first kept byte.
  std::size_t length = 0;
  std::size_t zero_bytes = 0;
  // The first line feed in it that follows no carriage return.
  bool has_bare_line_feed = false;
  std::size_t bare_line_feed = 0;       // its offset
  std::size_t bare_line_feed_line = 0;  // and its line
};

class FieldBytesWatch final : public ReadingWatch {
 public:
  // The bytes kept of the last read: more than the channel ever reads ahead
  // of the field it is reading.
  static constexpr std::size_t kWindow = 16384;

  void bytes_read(const unsigned char* bytes, std::size_t n) override;
  void field_read(std::size_t start, std::size_t next) override;

  // The fields read since the last take, one at a time in their order; false
  // when there is none left.
  bool take(FieldBytes& field);

  // The line of an offset at most kWindow / 2 bytes before the last byte read
  // (the end of the data, say), 1-based.
  std::size_t line_of(std::size_t offset) const;

  // The bytes read so far.
  std::size_t bytes_seen() const { return seen_; }

  // The first byte 1A read, where has_end_byte(): its offset and line, the
  // bytes read after it, and whether any of them is more than a blank, a tab,
  // a carriage return, a line feed, a zero byte or another 1A.
  bool has_end_byte() const { return has_end_byte_; }
  std::size_t end_byte() const { return end_byte_; }
  std::size_t end_byte_line() const { return end_byte_line_; }
  std::size_t bytes_after_end_byte() const { return seen_ - end_byte_ - 1; }
  bool data_after_end_byte() const { return data_after_end_byte_; }

 private:
  // Where the measuring of the next field stands: in the blanks before it, in
  // its text, at its end (until the reader names the field), or at the end of
  // the data, where no field starts.
  enum class Phase : unsigned char { kBlanks, kText, kEnd, kNoField };

  unsigned char byte_at(std::size_t offset) const { return window_[offset % kWindow]; }
  // Measures the bytes from pos_ up to the last byte read or the field's end.
  void measure();

  unsigned char window_[kWindow] = {};
  std::size_t seen_ = 0;        // bytes read
  std::size_t line_feeds_ = 0;  // among them

  Phase phase_ = Phase::kBlanks;
  std::size_t pos_ = 0;                // the next byte to measure
  std::size_t line_feeds_at_pos_ = 0;  // before it
  int previous_ = -1;                  // the byte before it, -1 at the start
  bool after_line_feed_ = false;       // the field's last byte kept or passed over was a line feed
  FieldBytes field_;                   // the field being measured
  std::size_t field_end_ = 0;          // the offset of the byte that ended its text
  std::size_t line_feeds_at_end_ = 0;

  // The fields measured and named, waiting to be taken: a record's at most.
  FieldBytes done_[kRecordFields + 1];
  std::size_t done_count_ = 0, taken_ = 0;

  bool has_end_byte_ = false;
  std::size_t end_byte_ = 0, end_byte_line_ = 0;
  bool data_after_end_byte_ = false;
};

}  // namespace gamtool
