// Numeric fields of an input channel and its end test.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvor {

class Channel;

inline constexpr int kEndOfData = -1;
// A byte 1A hex ends the data of a file that is no character device.
inline constexpr unsigned char kEndOfFileByte = 0x1A;

// The next byte of an input channel by the rules of its end of data, or kEndOfData; and the step
// back over the byte just read (a file channel's cursor goes back; a device's byte is kept).
int read_byte(Channel& channel);
void unread_byte(Channel& channel, int byte);

// The text of one field.  Only the scan window is kept: the leading tabs and
// line feeds are dropped and at most 255 bytes after them are stored, which is
// all that number conversion ever looks at; the rest of a longer field is read
// and passed over, so memory stays bounded whatever the input.
//
// A field that lies wholly in the channel buffer as one run of ordinary bytes
// is not copied: the text is then a view of the buffer, valid until the
// channel reads its next block.
class FieldText {
 public:
  static constexpr std::size_t kWindow = 255;
  void clear() {
    size_ = 0;
    data_ = bytes_;
  }
  void add(unsigned char c) {
    if (size_ == 0 && (c == '\t' || c == '\n')) return;
    if (size_ < kWindow) bytes_[size_++] = static_cast<char>(c);
  }
  // A run of bytes that are neither blanks, tabs, line feeds nor delimiters.
  // requires the text is not a view
  void add_run(const unsigned char* run, std::size_t n) {
    assert(data_ == bytes_);
    if (n > kWindow - size_) n = kWindow - size_;
    for (std::size_t i = 0; i < n; ++i) bytes_[size_ + i] = static_cast<char>(run[i]);
    size_ += n;
  }
  // The text of a run of ordinary bytes (as for add_run): its window, the
  // first 255 bytes at the most.
  static std::string_view window_of(const unsigned char* run, std::size_t n) {
    return {reinterpret_cast<const char*>(run), n < kWindow ? n : kWindow};
  }
  // The whole field as a view of the run.
  void view_run(const unsigned char* run, std::size_t n) {
    const std::string_view w = window_of(run, n);
    data_ = w.data();
    size_ = w.size();
  }
  std::string_view view() const { return {data_, size_}; }

  FieldText() = default;
  // A copy holds its own bytes, never a view of the other's storage.
  FieldText(const FieldText& other) { *this = other; }
  FieldText& operator=(const FieldText& other) {
    if (this != &other) {
      const std::string_view v = other.view();
      for (std::size_t i = 0; i < v.size(); ++i) bytes_[i] = v[i];
      size_ = v.size();
      data_ = bytes_;
    }
    return *this;
  }

 private:
  char bytes_[kWindow];
  const char* data_ = bytes_;
  std::size_t size_ = 0;
};

// The next field of an input channel; start, where given, is set to the offset in the input of
// the text's first byte (after the blanks before it).
void read_field_text(Channel& channel, FieldText& field, std::uint64_t* start = nullptr);

// A whole record of fields.size() fields, when the end test finds a byte and
// every field and its delimiter lie in the common shape in the channel's
// buffer (read_field_text takes such a field without a copy), or, near the
// end of the buffer of a regular file, in the buffer and the next block
// together: the texts, as read_field_text gives them, become views of the
// buffer or of the record joined from the two, valid until the channel reads
// its next block, and the position moves past the record.  False for
// anything else, with the record's reading left to the end test and
// read_field_text just as it was: the next block may have been read already,
// where nobody can see when, but it comes into the buffer only where that
// reading would read it (or, for a record that starts it, before).
bool read_plain_record(Channel& channel, std::span<std::string_view> fields);

namespace field_input_detail {
struct PlainField {
  std::size_t start, size;  // the run
  std::size_t next;         // the position after its delimiter
};
// The field that starts at index i of a file channel's buffer, when it and its delimiter lie in the
// buffer in the common shape, as read_field_text and read_plain_record take it: by the 16 bytes
// from i classed at once, where they tell (false where they do not), and by the search byte by byte
// that decides every other case (false for a field that is not of the common shape).  Exposed for
// the tests that hold the two against each other.
bool plain_field_by_window(const Channel& channel, std::size_t i, PlainField& field);
// The fields one after the other from i, as many of fields.size() as the 32 bytes from i tell: the
// count of them.
std::size_t plain_fields_by_window(const Channel& channel, std::size_t i,
                                   std::span<PlainField> fields);
bool plain_field_by_search(const Channel& channel, std::size_t i, PlainField& field);
}  // namespace field_input_detail

// One read statement: the next field of the channel, converted to a single.
void read_number_field(unsigned channel, float& variable);

// The end test of an input channel: true when no byte is left before the end of the data.  A
// device that cannot tell raises its error, as the end-of-file statement would.
bool at_end_of_data(Channel& channel);

// -1 when no byte is left before the end of the data, else 0.
std::int16_t at_end_of_file(unsigned channel);

}  // namespace kelvor
