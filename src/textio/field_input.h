// Numeric fields of an input channel and its end test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvor {

struct Channel;

inline constexpr int kEndOfData = -1;

int read_byte(Channel& channel);
void unread_byte(Channel& channel);

// The text of one field.  Only the scan window is kept: the leading tabs and
// line feeds are dropped and at most 255 bytes after them are stored, which is
// all that number conversion ever looks at; the rest of a longer field is read
// and passed over, so memory stays bounded whatever the input.
class FieldText {
 public:
  static constexpr std::size_t kWindow = 255;
  void clear() { size_ = 0; }
  void add(unsigned char c) {
    if (size_ == 0 && (c == '\t' || c == '\n')) return;
    if (size_ < kWindow) bytes_[size_++] = static_cast<char>(c);
  }
  // A run of bytes that are neither blanks, tabs, line feeds nor delimiters.
  void add_run(const unsigned char* run, std::size_t n) {
    if (n > kWindow - size_) n = kWindow - size_;
    for (std::size_t i = 0; i < n; ++i) bytes_[size_ + i] = static_cast<char>(run[i]);
    size_ += n;
  }
  std::string_view view() const { return {bytes_, size_}; }

 private:
  char bytes_[kWindow];
  std::size_t size_ = 0;
};

void read_field_text(Channel& channel, FieldText& field);

// One read statement: the next field of the channel, converted to a single.
void read_number_field(unsigned channel, float& variable);

// -1 when no byte is left before the end of the data, else 0.
std::int16_t at_end_of_file(unsigned channel);

}  // namespace kelvor
