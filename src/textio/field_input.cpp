#include "textio/field_input.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/device_error.h"
#include "errors/run_error.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "textio/channels.h"
#include "textio/console_output.h"
#include "textio/number_scan.h"

namespace kelvor {

using field_input_detail::PlainField;

namespace {

// A byte that goes into a field as it is and ends nothing: not a delimiter,
// not a zero, line feed, tab or end-of-file byte.
constexpr bool is_ordinary(int b) {
  if (b > ' ') return b != ',';
  return b != ' ' && b != '\r' && b != '\n' && b != '\t' && b != 0 && b != kEndOfFileByte && b >= 0;
}

// The index of the first byte from i on that is not ordinary, or n.
inline std::size_t ordinary_run_end(const unsigned char* buffer, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  // 16 bytes at a time: a byte up to 20 hex or a comma may end the run.  Most control bytes do; one
  // that does not is passed over and the search goes on after it.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i comma = _mm_set1_epi8(',');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, blank), blank);
    const auto candidates =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, comma))));
    if (candidates == 0) {
      i += 16;
      continue;
    }
    i += static_cast<std::size_t>(__builtin_ctz(candidates));
    if (!is_ordinary(buffer[i])) return i;
    ++i;
  }
#endif
  while (i < n && is_ordinary(buffer[i])) ++i;
  return i;
}

int read_device_byte(Channel& channel) {
  if (channel.pushed_back >= 0) {
    int b = channel.pushed_back;
    channel.pushed_back = -1;
    return b;
  }
  if (channel.kind() == ChannelKind::kKeyboard) {
    int b = platform::read_keyboard_byte(-1);
    if (b < 0) return kEndOfData;
    // Typed bytes are shown, a carriage return as a line end.
    char echo = static_cast<char>(b);
    write_screen_device(std::string_view(&echo, 1));
    return b;
  }
  unsigned char byte;
  platform::IoResult r = platform::read_block(channel.handle(), &byte, 1, true);
  if (r.condition != platform::Condition::kOk) raise_error(kDeviceIoError);
  if (r.count == 0) return kEndOfData;
  return byte;
}

[[noreturn]] void fail_read(Channel& channel, platform::Condition c) {
  if (platform::is_device_failure(c)) {
    if (channel.in_table()) close_channel(channel);
    raise_device_error(device_failure_of(c));
  }
  if (channel.is_char_device()) raise_error(kDeviceIoError);
  raise_error(c == platform::Condition::kSharing ? kPermissionDenied : kPathFileAccessError);
}

}  // namespace

namespace {

// Everything but a byte waiting in the buffer of a file channel.
int read_byte_slowly(Channel& channel) {
  if (!channel.is_file()) return read_device_byte(channel);
  // An exhausted channel delivers nothing more.
  if (channel.exhausted()) return kEndOfData;
  // Every byte of the buffer delivered: the next block, and an empty read ends the data.
  if (channel.position() >= channel.fill()) {
    const platform::IoResult r = channel.take_block();
    if (r.condition != platform::Condition::kOk) fail_read(channel, r.condition);
    if (r.count == 0) {
      channel.end_data();
      return kEndOfData;
    }
  }
  // A 1A hex byte ends the data for good; the position stays on it.
  const std::size_t p = channel.position();
  const unsigned char b = channel.bytes()[p];
  if (b == kEndOfFileByte && !channel.is_char_device()) {
    channel.end_data();
    return kEndOfData;
  }
  channel.move_to(p + 1);
  return b;
}

// The byte reader of the field loop: a byte of the buffer is taken at once.
inline int next_byte(Channel& channel) {
  const std::size_t p = channel.position();
  if (p < channel.fill() && channel.is_file() && !channel.exhausted()) {
    const unsigned char b = channel.bytes()[p];
    if (b != kEndOfFileByte || channel.is_char_device()) {
      channel.move_to(p + 1);
      return b;
    }
  }
  return read_byte_slowly(channel);
}

void step_back(Channel& channel, int byte) {
  if (channel.is_file()) {
    channel.move_to(channel.position() - 1);
  } else {
    channel.pushed_back = byte;
  }
}

}  // namespace

int read_byte(Channel& channel) { return next_byte(channel); }
void unread_byte(Channel& channel, int byte) { step_back(channel, byte); }

namespace {

// The bytes of a file channel's buffer that the field rule reads: those of the buffer, or of a
// record joined from the ends of two blocks.
struct FieldBytes {
  const unsigned char* bytes;
  std::size_t n;
  bool char_device;
};

inline FieldBytes buffer_bytes(const Channel& channel) {
  return {channel.bytes(), channel.fill(), channel.is_char_device()};
}

// The field that starts at index i of a file channel's buffer of n bytes, when it and its delimiter
// lie in the buffer in the common shape: blanks, a run of ordinary bytes, then a comma, blanks, or
// a carriage return, with what belongs to that delimiter also in the buffer.  The field is the run,
// and reading goes on after the delimiter, just as the byte-wise reading below would leave it.
// False for anything else: an empty field, a line feed, tab, zero or end-of-file byte at the end of
// the run, or a field or delimiter that reaches the end of the buffer (the next block would
// overwrite the run).
inline bool plain_field_at(const FieldBytes& bytes, std::size_t i, PlainField& field) {
  const unsigned char* const buffer = bytes.bytes;
  const std::size_t n = bytes.n;
  // Step 1: Leading blanks.
  while (i < n && buffer[i] == ' ') ++i;
  // Step 2: The run.
  const std::size_t start = i;
  i = ordinary_run_end(buffer, i, n);
  if (i == start || i == n) return false;
  // Step 3: The delimiter at k and what belongs to it.  A byte after blanks that starts the next
  //    field is left at the position, as the byte-wise reading steps back over it; a 1A hex byte
  //    that ends the data is left to that reading, which makes the channel exhausted.
  const auto ends_data = [&](std::size_t j) {
    return buffer[j] == kEndOfFileByte && !bytes.char_device;
  };
  std::size_t k = i;
  if (buffer[k] == ' ') {
    do {
      ++k;
    } while (k < n && buffer[k] == ' ');
    if (k == n || ends_data(k)) return false;
  }
  std::size_t next = k;  // the position after the delimiter
  if (buffer[k] == ',') {
    next = k + 1;
  } else if (buffer[k] == '\r') {
    // A carriage return: a line feed after it is part of the line end.
    if (k + 1 == n || ends_data(k + 1)) return false;
    next = buffer[k + 1] == '\n' ? k + 2 : k + 1;
  } else if (k == i) {
    return false;  // no delimiter: a line feed, tab, zero or 1A hex byte goes on or ends the field
  }
  field = {start, i - start, next};
  return true;
}

#if defined(__SSE2__)
// A window of kWidth (16 or 32) bytes of a channel's buffer, its bytes classed all at once: bit j
// of a mask for byte j.  In both masks the bits from kWidth on are set, so that every search stops
// at kWidth at the latest.
template <unsigned kWidth>
struct ByteWindow {
  static_assert(kWidth == 16 || kWidth == 32);
  const unsigned char* bytes;
  std::uint64_t not_blanks;
  std::uint64_t ends;  // the bytes that may end a run: every byte up to 20 hex, and the comma

  [[gnu::always_inline]] explicit ByteWindow(const unsigned char* w) : bytes(w) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i comma = _mm_set1_epi8(',');
    std::uint64_t blanks = 0;
    ends = ~std::uint64_t{0} << kWidth;
    for (unsigned part = 0; part < kWidth; part += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + part));
      blanks |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)))}
                << part;
      ends |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                  _mm_cmpeq_epi8(_mm_max_epu8(v, blank), blank), _mm_cmpeq_epi8(v, comma))))}
              << part;
    }
    not_blanks = ~blanks;
  }

  // The field of plain_field_at from byte p (p <= kWidth) in its common shape, all of it and what
  // belongs to its delimiter inside the window: blanks, a run, then a comma, a carriage return and
  // the byte after it, or blanks and what follows them.  True with the field, its places counted
  // from the window's start; false where the window does not tell, and plain_field_at decides
  // (every field that it refuses is among them: an empty one, a run that ends at a line feed, tab,
  // zero or other control byte, an end-of-file byte after the run).
  [[gnu::always_inline]] bool field_at(unsigned p, bool char_device, PlainField& field) const {
    // Step 1: The leading blanks, then the run: the bytes before the first that may end it, which
    //    are all ordinary.
    const auto start = static_cast<unsigned>(std::countr_zero(not_blanks >> p << p));
    const auto end = static_cast<unsigned>(std::countr_zero(ends >> start << start));
    if (end == start || end == kWidth) return false;
    // Step 2: The delimiter at k, after the blanks that follow the run, as in plain_field_at.
    const auto ends_data = [&](unsigned j) { return bytes[j] == kEndOfFileByte && !char_device; };
    unsigned k = end;
    if (bytes[k] == ' ') {
      k = static_cast<unsigned>(std::countr_zero(not_blanks >> k << k));
      if (k == kWidth || ends_data(k)) return false;
    }
    unsigned next = k;
    if (bytes[k] == ',') {
      next = k + 1;
    } else if (bytes[k] == '\r') {
      if (k + 1 == kWidth || ends_data(k + 1)) return false;
      next = bytes[k + 1] == '\n' ? k + 2 : k + 1;
    } else if (k == end) {
      return false;
    }
    field = {start, end - start, next};
    return true;
  }
};
#endif

// The field of plain_field_at from index i, by the window of the 16 bytes from i where they lie in
// the buffer and tell; false otherwise.
inline bool plain_field_in_window(const FieldBytes& bytes, std::size_t i, PlainField& field) {
#if defined(__SSE2__)
  const std::size_t n = bytes.n;
  if (n < 16 || i > n - 16) return false;
  const ByteWindow<16> window(bytes.bytes + i);
  if (!window.field_at(0, bytes.char_device, field)) return false;
  field = {i + field.start, field.size, i + field.next};
  return true;
#else
  (void)bytes;
  (void)i;
  (void)field;
  return false;
#endif
}

// The fields of plain_field_at one after the other from index i, as many of `count` as the window
// of the 32 bytes from i tells, where they lie in the buffer: put(f, field) for each, with its
// places in the buffer.  The count of them.
template <class Put>
[[gnu::always_inline]] inline std::size_t plain_fields_in_window(const FieldBytes& bytes,
                                                                 std::size_t i, std::size_t count,
                                                                 Put&& put) {
#if defined(__SSE2__)
  const std::size_t n = bytes.n;
  if (n < 32 || i > n - 32) return 0;
  const ByteWindow<32> window(bytes.bytes + i);
  unsigned p = 0;
  for (std::size_t f = 0; f < count; ++f) {
    PlainField field;
    if (!window.field_at(p, bytes.char_device, field)) return f;
    put(f, PlainField{i + field.start, field.size, i + field.next});
    p = static_cast<unsigned>(field.next);
  }
  return count;
#else
  (void)bytes;
  (void)i;
  (void)count;
  (void)put;
  return 0;
#endif
}

inline bool find_plain_field(const FieldBytes& bytes, std::size_t i, PlainField& field) {
  return plain_field_in_window(bytes, i, field) || plain_field_at(bytes, i, field);
}

// start, where given, is set to the offset in the input of the field's text.
bool read_plain_field(Channel& channel, FieldText& field, std::uint64_t* start) {
  if (!channel.is_file() || channel.exhausted()) return false;
  PlainField plain;
  if (!find_plain_field(buffer_bytes(channel), channel.position(), plain)) return false;
  if (start != nullptr) *start = channel.offset() + (plain.start - channel.position());
  field.view_run(channel.bytes() + plain.start, plain.size);
  channel.move_to(plain.next);
  return true;
}

}  // namespace

bool field_input_detail::plain_field_by_window(const Channel& channel, std::size_t i,
                                               PlainField& field) {
  return plain_field_in_window(buffer_bytes(channel), i, field);
}

std::size_t field_input_detail::plain_fields_by_window(const Channel& channel, std::size_t i,
                                                       std::span<PlainField> fields) {
  return plain_fields_in_window(buffer_bytes(channel), i, fields.size(),
                                [&](std::size_t f, const PlainField& field) { fields[f] = field; });
}

bool field_input_detail::plain_field_by_search(const Channel& channel, std::size_t i,
                                               PlainField& field) {
  return plain_field_at(buffer_bytes(channel), i, field);
}

void read_field_text(Channel& channel, FieldText& field, std::uint64_t* start) {
  field.clear();
  if (read_plain_field(channel, field, start)) return;
  // Step 1: Leading blanks.
  int b;
  do {
    b = next_byte(channel);
  } while (b == ' ');
  if (b == kEndOfData) raise_error(kInputPastEnd);
  if (start != nullptr) *start = channel.offset() - 1;
  // Step 2: Collect up to the delimiter.
  bool after_line_feed = false;
  for (;; b = next_byte(channel)) {
    // Ordinary bytes straight from the buffer, as many as there are.
    if (is_ordinary(b) && channel.is_file()) {
      const std::size_t run = channel.position() - 1u;
      const std::size_t end = ordinary_run_end(channel.bytes(), channel.position(), channel.fill());
      field.add_run(channel.bytes() + run, end - run);
      channel.move_to(end);
      after_line_feed = false;
      continue;
    }
    if (b == kEndOfData || b == ',') return;  // nothing belongs to a comma or the end of data
    if (b == 0) continue;
    if (b == '\n') {
      field.add('\n');
      after_line_feed = true;
      continue;
    }
    if (b == '\r') {
      if (after_line_feed) {
        after_line_feed = false;
        continue;
      }
      break;
    }
    if (b == ' ') break;
    field.add(static_cast<unsigned char>(b));
    after_line_feed = false;
  }
  // Step 3: What follows the delimiter belongs to it.
  if (b == ' ') {
    do {
      b = next_byte(channel);
    } while (b == ' ');
    if (b == ',' || b == kEndOfData) return;
    if (b != '\r') {
      step_back(channel, b);
      return;
    }
  }
  // A carriage return: a line feed after it is part of the line end.
  if (!channel.is_file()) return;
  b = next_byte(channel);
  if (b == '\n' || b == kEndOfData) return;
  step_back(channel, b);
}

namespace {

// The fields of a record from index i of the bytes, as far as each field and its delimiter lie in
// them in the common shape: the count of them, with their texts, and i after the last of them.
template <std::size_t kExtent>
[[gnu::always_inline]] inline std::size_t plain_fields_from(
    const FieldBytes& bytes, std::size_t& i, std::span<std::string_view, kExtent> fields) {
  // As many fields as the 32 bytes from i tell, the others one by one.
  const std::size_t told =
      plain_fields_in_window(bytes, i, fields.size(), [&](std::size_t f, const PlainField& field) {
        fields[f] = FieldText::window_of(bytes.bytes + field.start, field.size);
        i = field.next;
      });
  for (std::size_t f = told; f < fields.size(); ++f) {
    PlainField plain;
    if (!find_plain_field(bytes, i, plain)) return f;
    fields[f] = FieldText::window_of(bytes.bytes + plain.start, plain.size);
    i = plain.next;
  }
  return fields.size();
}

// The same, out of the line of the record loop, for the records that meet the end of a block.
[[gnu::noinline]] std::size_t plain_fields_elsewhere(const FieldBytes& bytes, std::size_t& i,
                                                     std::span<std::string_view> fields) {
  return plain_fields_from(bytes, i, fields);
}

// The next block, read early (read_next_block_early), where it read well and holds bytes.
bool next_block_holds_bytes(Channel& channel) {
  const platform::IoResult* next = channel.read_next_block_early();
  return next != nullptr && next->condition == platform::Condition::kOk && next->count != 0;
}

// A record near the end of the buffer that the buffer does not hold whole: the next block is read
// now where nobody can see when (read_next_block_early), and where it reads well and the bytes of
// both blocks joined hold the record in the common shape, the record is taken from them.  Its texts
// are views of the joined bytes, and the next block becomes the buffer.  False otherwise, with the
// block, read or not, left for the channel's next read, which gives it at the field that needs it,
// as its own read would have.
[[gnu::noinline]] bool read_joined_record(Channel& channel, std::span<std::string_view> fields) {
  const std::size_t start = channel.position(), n = channel.fill();
  const std::size_t tail = n - start;
  if (tail > kJoinedBytes / 2 || !next_block_holds_bytes(channel)) return false;
  // The tail of the buffer by 16 bytes at a time, the last piece running on into the room after
  // the buffer; then the start of the next block, over what ran on.
  unsigned char* const joined = channel.joined_room();
  for (std::size_t k = 0; k < tail; k += 16)
    std::memcpy(joined + k, channel.bytes() + start + k, 16);
  const std::size_t head = std::min(channel.early_bytes(), kJoinedBytes / 2);
  std::memcpy(joined + tail, channel.early_block(), kJoinedBytes / 2);
  std::memset(joined + tail + head, 0, kTextReadSlack);
  std::size_t i = 0;
  if (plain_fields_elsewhere({joined, tail + head, channel.is_char_device()}, i, fields) !=
      fields.size())
    return false;
  // The record ends in the next block, or the buffer would have held it; it ends at the block's
  // start where its last delimiter is the blanks that end the buffer.
  assert(i >= tail);
  channel.take_block();
  channel.move_to(i - tail);
  return true;
}

// A record from the start of the next block, where the buffer ends before it: the block is read now
// where it reads well, as the end test before the record would read it.
[[gnu::noinline]] bool read_record_from_next_block(Channel& channel,
                                                   std::span<std::string_view> fields) {
  if (!next_block_holds_bytes(channel)) return false;
  channel.take_block();
  if (channel.bytes()[0] == kEndOfFileByte && !channel.is_char_device()) return false;
  std::size_t i = 0;
  if (plain_fields_elsewhere(buffer_bytes(channel), i, fields) != fields.size())
    return read_joined_record(channel, fields);
  channel.move_to(i);
  return true;
}

template <std::size_t kExtent>
[[gnu::noinline]] bool read_record_of(Channel& channel,
                                      std::span<std::string_view, kExtent> fields) {
  if (!channel.is_file() || channel.exhausted()) return false;
  // The end test: a byte waits, and it is not the end-of-file byte.
  std::size_t i = channel.position();
  if (i >= channel.fill())
    return i == channel.fill() && read_record_from_next_block(channel, fields);
  if (channel.bytes()[i] == kEndOfFileByte && !channel.is_char_device()) return false;
  if (plain_fields_from(buffer_bytes(channel), i, fields) != fields.size())
    return read_joined_record(channel, fields);
  channel.move_to(i);
  return true;
}

}  // namespace

bool read_plain_record(Channel& channel, std::span<std::string_view> fields) {
  // The three fields of a table's record, with their count known to the loops.
  if (fields.size() == 3) return read_record_of(channel, fields.first<3>());
  return read_record_of(channel, fields);
}

void read_number_field(unsigned number, float& variable) {
  Channel& channel = find_channel(number);
  if (channel.mode() == kOutputMode) raise_error(kInputPastEnd);
  FieldText field;
  read_field_text(channel, field);
  variable = scan_single(field.view()).value;
}

bool at_end_of_data(Channel& channel) {
  switch (channel.kind()) {
    case ChannelKind::kDiskFile:
    case ChannelKind::kStreamFile:
    case ChannelKind::kDeviceFile:
    case ChannelKind::kTerminalFile: break;
    case ChannelKind::kConsole: raise_error(kBadFileMode);
    case ChannelKind::kCom1:
    case ChannelKind::kCom2: {
      const int b = read_device_byte(channel);
      if (b == kEndOfData) return true;
      channel.pushed_back = b;
      return false;
    }
    default: raise_error(kIllegalFunctionCall);
  }
  if (channel.mode() == kOutputMode) raise_error(kBadFileMode);
  if (channel.exhausted()) return true;
  const int b = next_byte(channel);
  if (b == kEndOfData) return true;
  step_back(channel, b);
  return false;
}

std::int16_t at_end_of_file(unsigned number) {
  return at_end_of_data(find_channel(number)) ? -1 : 0;
}

}  // namespace kelvor
