// Input files as bytes, read by the real program: which records come out, and
// where the reading stops with "Input past end of file".  Below them, the field
// reader against a byte-at-a-time reading of the same file.
#include "textio/field_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/reflection.h"
#include "arith/x87_arithmetic.h"
#include "e2e/run_kelvor.h"
#include "errors/run_error.h"
#include "textio/channels.h"
#include "textio/number_format.h"

namespace kelvor::test {
namespace {

struct Record {
  float f, m, a;
};

std::string data_line(float z0, Record rec) {
  float angle = rec.a;
  Impedance z = convert_reflection(z0, rec.m, angle);
  auto text = [](float v) {
    std::string t(format_single(v).view());
    return t[0] == ' ' ? t.substr(1) : t;
  };
  return text(rec.f) + "," + text(z.r) + "," + text(z.x) + "\r\n";
}

struct Case {
  const char* what;
  std::string bytes;
  float z0;
  std::vector<Record> records;
  bool past_end;  // the reading ends with error 62
};

TEST(FieldInput, InputFilesAndTheRecordsReadFromThem) {
  const Case cases[] = {
      {"blanks, commas and CR LF",
       "50\r\n14.2 0.5 30\r\n14.3,0.6,-45\r\n",
       50,
       {{14.2f, .5f, 30}, {14.3f, .6f, -45}},
       false},
      {"no line end at the end", "50\r\n14.2 0.5 30", 50, {{14.2f, .5f, 30}}, false},
      {"end-of-file byte", "50\r\n14.2 0.5 30\r\n\x1a", 50, {{14.2f, .5f, 30}}, false},
      {"nothing after the end-of-file byte",
       "50\r\n14.2 0.5 30\r\n\x1a"
       "14.3 0.6 -45\r\n",
       50,
       {{14.2f, .5f, 30}},
       false},
      {"zero bytes ignored",
       std::string("5\0"
                   "0\r\n1\0"
                   "4.2 0.5 30\r\n",
                   19),
       50,
       {{14.2f, .5f, 30}},
       false},
      {"LF CR line ends", "50\n\r14.2 0.5 30\n\r", 5014.2f, {}, true},
      {"one empty line after the last record",
       "50\r\n14.2 0.5 30\r\n\r\n",
       50,
       {{14.2f, .5f, 30}},
       true},
      {"three empty lines make a record",
       "50\r\n14.2 0.5 30\r\n\r\n\r\n\r\n",
       50,
       {{14.2f, .5f, 30}, {0, 0, 0}},
       false},
      {"blanks after the last field", "50\r\n14.2 0.5 30   ", 50, {{14.2f, .5f, 30}}, false},
      {"blanks after the last line end", "50\r\n14.2 0.5 30\r\n   ", 50, {{14.2f, .5f, 30}}, true},
      {"empty file", "", 0, {}, true},
      {"blanks around commas", "50 , 14.2 ,0.5,  30  \r\n", 50, {{14.2f, .5f, 30}}, false},
      {"two commas enclose an empty field", "50,,14.2,0.5\r\n", 50, {{0, 14.2f, .5f}}, false},
      {"a second CR is an empty field", "50\r\r\n14.2 0.5 30\r\n", 50, {{0, 14.2f, .5f}}, true},
      {"line feeds only", "50\n14.2 0.5 30\n14.3 0.6 -45\n", 5014.2f, {{.5f, 3014.3f, .6f}}, true},
      {"tabs do not separate", "50\r\n14.2\t0.5\t30\r\n", 50, {}, true},
      {"a quote is an ordinary character", "\"50\"\r\n", 0, {}, false},
      {"a field without a number", "50\r\n14.2 abc 30\r\n", 50, {{14.2f, 0, 30}}, false},
      {"a block boundary inside a field",
       std::string(509, ' ') + "50\r\n14.2 0.5 30\r\n",
       50,
       {{14.2f, .5f, 30}},
       false},
  };
  StartFolder dir;
  for (const Case& c : cases) {
    dir.write("IN.GAM", c.bytes);
    RunResult r = dir.run("in\r\nout\r\n");
    std::string table = kHeading;
    for (const Record& rec : c.records) table += data_line(c.z0, rec);
    EXPECT_EQ(dir.read("OUT"), table) << c.what;
    EXPECT_EQ(r.exit_code, c.past_end ? 255 : 0) << c.what;
    EXPECT_EQ(r.out.find(report("Input past end of file")) != std::string::npos, c.past_end)
        << c.what;
  }
}

TEST(FieldInput, TheReferenceImpedanceFromLineFeedsJoinsTheLines) {
  // 5014.2 as the reference impedance shows in R of a magnitude-0 record.
  StartFolder dir;
  dir.write("IN.GAM", "50\n14.2\r\n1,0,0\r\n");
  dir.run("in\r\nout\r\n");
  EXPECT_EQ(dir.read("OUT"), kHeading + "1,5014.2,0\r\n");
}

TEST(FieldInput, AnyBytesGiveRecordsOrAnError) {
  StartFolder dir;
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes += static_cast<char>(seed >> 24);
  }
  dir.write("IN.GAM", bytes);
  RunResult r = dir.run("in\r\nout\r\n");
  EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 255);
  EXPECT_EQ(r.signal, 0);
  // A very long field: only its start counts.
  dir.write("IN.GAM", "50\r\n" + std::string(3000000, '1') + " 0 0\r\n");
  r = dir.run("in\r\nout\r\n");
  EXPECT_NE(r.out.find(report("Overflow")), std::string::npos);
  dir.write("IN.GAM", "50\r\n1" + std::string(3000000, '0') + "E-2999999 0 0\r\n");
  r = dir.run("in\r\nout\r\n");
  EXPECT_EQ(r.exit_code, 255);  // the exponent lies beyond the 255 characters that are looked at
}

// -------------------------------------------------------------------------------------------------
// The field reader takes a field that lies in the buffer straight from it, and finds the end of a
// run of ordinary bytes 16 at a time.  Against it, each field is read here one byte at a time with
// read_byte and unread_byte, by the rules of the field splitter, from a second channel on a copy of
// the file: the texts, the channel states and the end of the data must agree after every field.

// A file channel on its own temporary file holding bytes; the buffer may be of any size, so that
// block boundaries fall anywhere.
// regular_file: the channel may read its next block early, as on a regular file.
struct FileChannel {
  std::FILE* file;
  HandleSource source;
  std::unique_ptr<Channel> owned;
  Channel& channel;
  FileChannel(const std::string& bytes, std::uint16_t buffer_size, bool char_device,
              bool regular_file = false)
      : file(std::tmpfile()),
        source(file != nullptr ? fileno(file) : -1, regular_file),
        owned(Channel::on_source(source, buffer_size, char_device)),
        channel(*owned) {
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fflush(file) != 0 || lseek(fileno(file), 0, SEEK_SET) != 0) {
      ADD_FAILURE() << "no temporary file";
    }
  }
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  ~FileChannel() {
    if (file != nullptr) std::fclose(file);
  }
};

// One field by the splitter's rules, byte by byte; the window is what FieldText keeps of it.  False
// at the end of the data before the field.
bool field_byte_by_byte(Channel& channel, std::string& window) {
  std::string text;
  int b;
  do {
    b = read_byte(channel);
  } while (b == ' ');
  if (b == kEndOfData) return false;
  bool after_line_feed = false;
  for (;; b = read_byte(channel)) {
    if (b == kEndOfData || b == ',') break;
    if (b == 0) continue;
    if (b == '\n') {
      text += '\n';
      after_line_feed = true;
      continue;
    }
    if (b == '\r' && after_line_feed) {
      after_line_feed = false;
      continue;
    }
    if (b == '\r' || b == ' ') break;
    text += static_cast<char>(b);
    after_line_feed = false;
  }
  if (b == ' ') {
    do {
      b = read_byte(channel);
    } while (b == ' ');
    if (b != ',' && b != kEndOfData && b != '\r') unread_byte(channel, b);
  }
  if (b == '\r') {
    b = read_byte(channel);
    if (b != '\n' && b != kEndOfData) unread_byte(channel, b);
  }
  const std::size_t begin = std::min(text.find_first_not_of("\t\n"), text.size());
  window = text.substr(begin, FieldText::kWindow);
  return true;
}

std::string visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, c >= ' ' && c < 0x7F ? "%c" : "<%02X>", c);
    out += hex;
  }
  return out;
}

// Fields as tables hold them, mixed with every byte that the splitter treats on its own, runs long
// enough for the 16-byte search, and ordinary control bytes inside runs.
std::string random_file(std::mt19937& rng) {
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  static const std::vector<std::string> delimiters = {
      ",",    " ",   ", ",   " , ",   "\r\n", "\r", "\n", "\t", std::string(1, '\0'),
      "\x1a", "   ", "\n\r", "\r\r\n"};
  static const std::string ordinary = "0123456789.-+Ee&H\"abc\x01\x1b\x7f\xff";
  std::string bytes;
  const unsigned tokens = 1 + pick(60);
  for (unsigned t = 0; t < tokens; ++t) {
    const unsigned length = pick(8) == 0 ? 16 + pick(300) : pick(10);
    for (unsigned i = 0; i < length; ++i) {
      bytes += pick(4) == 0 ? ordinary[pick(static_cast<unsigned>(ordinary.size()))]
                            : static_cast<char>('0' + pick(10));
    }
    const std::string& d = delimiters[pick(static_cast<unsigned>(delimiters.size()))];
    if (d == "\x1a" && pick(4) != 0) continue;  // most files hold no end-of-file byte
    bytes += d;
  }
  return bytes;
}

TEST(FieldInput, FieldsStraightFromTheBufferMatchTheByteWiseReading) {
  std::mt19937 rng(0x6669656c);
  const std::uint16_t sizes[] = {1, 2, 3, 7, 16, 17, 31, 64, 512};
  int failures = 0;
  for (int file = 0; file < 4000 && failures < 10; ++file) {
    const std::string bytes = random_file(rng);
    const std::uint16_t buffer_size = sizes[rng() % std::size(sizes)];
    const bool char_device = rng() % 8 == 0;  // 1A hex is data there
    FileChannel fast(bytes, buffer_size, char_device);
    FileChannel slow(bytes, buffer_size, char_device);
    FieldText field;
    for (int n = 0;; ++n) {
      bool past_end = false;
      try {
        read_field_text(fast.channel, field);
      } catch (const FatalError& e) {
        EXPECT_EQ(e.number, kInputPastEnd);
        past_end = true;
      }
      std::string expected;
      const bool more = field_byte_by_byte(slow.channel, expected);
      const Channel& a = fast.channel;
      const Channel& b = slow.channel;
      const bool same = past_end == !more && (past_end || field.view() == expected) &&
                        a.position() == b.position() && a.fill() == b.fill() &&
                        a.exhausted() == b.exhausted();
      if (!same) {
        ++failures;
        ADD_FAILURE() << "file \"" << visible(bytes) << "\" (buffer " << buffer_size
                      << ", char device " << char_device << "), field " << n << ": \""
                      << visible(past_end ? "<past end>" : field.view()) << "\" at " << a.position()
                      << "/" << a.fill() << (a.exhausted() ? " exhausted" : "") << ", byte-wise \""
                      << visible(more ? expected : "<past end>") << "\" at " << b.position() << "/"
                      << b.fill() << (b.exhausted() ? " exhausted" : "");
        break;
      }
      if (past_end) break;
    }
  }
}

// The 16-byte window against the search byte by byte, at every start in buffers of the bytes that
// the splitter treats on its own: where the window tells, it gives the search's field.  And it
// tells for the fields of a table whose 16 bytes lie in the buffer.
using field_input_detail::PlainField;

bool same_field(const PlainField& a, const PlainField& b) {
  return a.start == b.start && a.size == b.size && a.next == b.next;
}

// A channel whose buffer holds the bytes, its one block.
struct BufferChannel {
  MemorySource source;
  std::unique_ptr<Channel> channel;
  BufferChannel(std::string_view bytes, bool char_device)
      : source(bytes),
        channel(Channel::on_source(source, static_cast<std::uint16_t>(bytes.size()), char_device)) {
    channel->take_block();
  }
};

TEST(FieldInput, TheWindowGivesTheFieldsOfTheByteWiseSearch) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "the window is made with SSE2; here every field takes the byte-wise search";
#endif
  std::mt19937 rng(0x77696e64);
  static const std::string kBytes = std::string(" ,\r\n\t\x1a\x01\x1f!\xff", 10) + '\0';
  int decided = 0, failures = 0;
  for (int round = 0; round < 60000 && failures < 10; ++round) {
    std::string bytes;
    const unsigned size = 1 + rng() % 40;
    const unsigned odd = 2 + rng() % 6;  // one byte in `odd` is not a digit
    while (bytes.size() < size) {
      bytes +=
          rng() % odd != 0 ? static_cast<char>('0' + rng() % 10) : kBytes[rng() % kBytes.size()];
    }
    const BufferChannel buffer(bytes, rng() % 4 == 0);
    const Channel& channel = *buffer.channel;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      PlainField window{}, search{};
      if (!field_input_detail::plain_field_by_window(channel, i, window)) continue;
      ++decided;
      if (!field_input_detail::plain_field_by_search(channel, i, search) ||
          !same_field(window, search)) {
        ++failures;
        ADD_FAILURE() << "bytes \"" << visible(bytes) << "\" from " << i << " (char device "
                      << channel.is_char_device() << "): window " << window.start << "+"
                      << window.size << " next " << window.next << ", search " << search.start
                      << "+" << search.size << " next " << search.next;
      }
    }
  }
  EXPECT_GT(decided, 10000);
  EXPECT_EQ(failures, 0);
#if defined(__SSE2__)
  // Fields as tables hold them, each at the start of a buffer of 16 bytes or more.
  const struct {
    const char* bytes;
    PlainField field;
  } tables[] = {
      {"14.2, 0.5, 30\r\n1", {0, 4, 5}},  {" 0.5, 30\r\n14.3, 0.6", {1, 3, 5}},
      {" -140.9\r\n14.3, 0", {1, 6, 9}},  {"30\r14.3, 0.6, -45", {0, 2, 3}},
      {"14.2   0.5 30\r\n1", {0, 4, 7}},  {"14.2  ,0.5 30\r\n1", {0, 4, 7}},
      {"-45  \r\n14.3, 0.6", {0, 3, 7}},  {"123456789012345,6", {0, 15, 16}},
      {"               1,", {15, 1, 17}},  // 16 bytes of window; the comma is the 17th
  };
  for (const auto& t : tables) {
    const std::string_view bytes(t.bytes);
    const BufferChannel buffer(bytes, false);
    const Channel& channel = *buffer.channel;
    PlainField window{}, search{};
    const bool told = field_input_detail::plain_field_by_window(channel, 0, window);
    ASSERT_TRUE(field_input_detail::plain_field_by_search(channel, 0, search)) << bytes;
    EXPECT_TRUE(same_field(search, t.field)) << bytes;
    if (t.field.next <= 16) {
      EXPECT_TRUE(told && same_field(window, t.field)) << bytes;
    } else {
      EXPECT_FALSE(told) << bytes;
    }
  }
#endif
}

// Whole records: the fields that the 32-byte window tells against the search field after field,
// and read_plain_record against the end test and three searches, at every start in buffers of
// record-like bytes.
TEST(FieldInput, PlainRecordsAreTheFieldsOfTheByteWiseSearch) {
  std::mt19937 rng(0x7265636f);
  static const std::string kDelimiters[] = {
      ", ",   ",",   " ", "  ", "\r\n", "\r", " ,", ", \r\n", "\n", "\t", std::string(1, '\0'),
      "\x1a", "\x01"};
  int told_fields[4] = {}, records = 0, failures = 0;
  for (int round = 0; round < 30000 && failures < 10; ++round) {
    std::string bytes;
    const unsigned size = 1 + rng() % 64;
    while (bytes.size() < size) {
      if (rng() % 3 == 0) bytes += '-';
      for (unsigned d = rng() % 8; d > 0; --d) bytes += static_cast<char>('0' + rng() % 10);
      if (rng() % 2 == 0) bytes += '.';
      bytes += kDelimiters[rng() % std::size(kDelimiters)];
    }
    bytes.resize(size);
    const BufferChannel buffer(bytes, rng() % 4 == 0);
    Channel& channel = *buffer.channel;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      // The reference: the end test, then three searches.
      bool plain = i < bytes.size() && !(bytes[i] == '\x1a' && !channel.is_char_device());
      PlainField search[3] = {};
      for (std::size_t f = 0, at = i; plain && f < 3; at = search[f++].next)
        plain = field_input_detail::plain_field_by_search(channel, at, search[f]);
      PlainField window[3] = {};
      const std::size_t told = field_input_detail::plain_fields_by_window(channel, i, window);
      ++told_fields[told];
      bool same = told <= 3;
      for (std::size_t f = 0, at = i; same && f < told; at = window[f++].next) {
        PlainField one{};
        same = field_input_detail::plain_field_by_search(channel, at, one) &&
               same_field(one, window[f]);
      }
      channel.move_to(i);
      std::string_view texts[3];
      const bool read = read_plain_record(channel, texts);
      records += read ? 1 : 0;
      same = same && read == plain && channel.position() == (read ? search[2].next : i);
      for (std::size_t f = 0; same && read && f < 3; ++f) {
        same =
            texts[f].data() == reinterpret_cast<const char*>(channel.bytes()) + search[f].start &&
            texts[f].size() == search[f].size;
      }
      if (!same) {
        ++failures;
        ADD_FAILURE() << "bytes \"" << visible(bytes) << "\" from " << i << " (char device "
                      << channel.is_char_device() << "): window told " << told << ", record read "
                      << read << " to " << channel.position() << ", search " << plain << " to "
                      << search[2].next;
      }
    }
  }
  EXPECT_GT(records, 10000);
#if defined(__SSE2__)
  EXPECT_GT(told_fields[3], 10000);
  EXPECT_GT(told_fields[1] + told_fields[2], 10000);
#endif
}

// Records as the run reads them, against the byte-wise reading: read_plain_record, or else the end
// test and three fields, on a regular file whose blocks end anywhere in the records, so that the
// records that run from one block into the next are taken whole from both (the next block read
// before the reading would read it), or left to the reading where they are not of the common shape.
// Each record's texts and the channel afterwards must be the same; and a next block that fails to
// read fails at the same field.
struct RecordRead {
  std::vector<std::string> texts;
  std::size_t position = 0, bytes_in_buffer = 0;
  bool exhausted = false;
  int error = 0;  // the error of the reading, raised at field texts.size()
  bool operator==(const RecordRead&) const = default;
};

bool end_test(Channel& channel) {
  const int b = read_byte(channel);
  if (b == kEndOfData) return true;
  unread_byte(channel, b);
  return false;
}

// The records of a channel, each read by read(channel, texts), false at the end of the data, with
// the channel after each, up to the first error.
template <class Read>
std::vector<RecordRead> records_read(Channel& channel, Read read) {
  std::vector<RecordRead> out;
  for (;;) {
    RecordRead r;
    try {
      if (!read(channel, r.texts)) break;
    } catch (const FatalError& e) {
      r.error = e.number;
    }
    r.position = channel.position();
    r.bytes_in_buffer = channel.fill();
    r.exhausted = channel.exhausted();
    out.push_back(r);
    if (r.error != 0) break;
  }
  return out;
}

std::vector<RecordRead> records_as_the_run_reads(Channel& channel) {
  return records_read(channel, [](Channel& c, std::vector<std::string>& texts) {
    std::string_view plain[3];
    if (read_plain_record(c, plain)) {
      texts.assign(std::begin(plain), std::end(plain));
      return true;
    }
    if (end_test(c)) return false;
    for (int k = 0; k < 3; ++k) {
      FieldText field;
      read_field_text(c, field);
      texts.emplace_back(field.view());
    }
    return true;
  });
}

std::vector<RecordRead> records_byte_by_byte(Channel& channel) {
  return records_read(channel, [](Channel& c, std::vector<std::string>& texts) {
    if (end_test(c)) return false;
    for (int k = 0; k < 3; ++k) {
      std::string text;
      if (!field_byte_by_byte(c, text)) raise_error(kInputPastEnd);
      texts.push_back(text);
    }
    return true;
  });
}

std::string table_like_file(std::mt19937& rng) {
  static const std::string kDelimiters[] = {
      ", ", ",", " ", "  ", ",  ", "\r\n", "\r", "\n", "\t", std::string(1, '\0'), "\x1a"};
  std::string bytes;
  for (unsigned records = 1 + rng() % 40; records > 0; --records) {
    for (int k = 0; k < 3; ++k) {
      if (rng() % 3 == 0) bytes += '-';
      for (unsigned d = 1 + rng() % 9; d > 0; --d) bytes += static_cast<char>('0' + rng() % 10);
      if (rng() % 2 == 0) bytes += '.';
      for (unsigned d = rng() % 4; d > 0; --d) bytes += static_cast<char>('0' + rng() % 10);
      // Mostly the delimiters of a table; now and then any that the splitter knows.
      const std::size_t pick = rng() % 8 == 0 ? rng() % std::size(kDelimiters) : rng() % 6;
      bytes += k < 2 ? kDelimiters[pick] : (rng() % 8 == 0 ? kDelimiters[pick] : "\r\n");
      if (kDelimiters[pick] == "\x1a" && rng() % 4 != 0) bytes.pop_back();
    }
  }
  return bytes;
}

TEST(FieldInput, RecordsAcrossBlocksAreThoseOfTheByteWiseReading) {
  std::mt19937 rng(0x6a6f696e);
  const std::uint16_t sizes[] = {16, 17, 31, 40, 64, 100, 512};
  int failures = 0, joined = 0;
  for (int file = 0; file < 3000 && failures < 5; ++file) {
    const std::string bytes = table_like_file(rng);
    const std::uint16_t buffer_size = sizes[rng() % std::size(sizes)];
    FileChannel fast(bytes, buffer_size, false, true);
    FileChannel slow(bytes, buffer_size, false);
    const std::vector<RecordRead> a = records_as_the_run_reads(fast.channel);
    const std::vector<RecordRead> b = records_byte_by_byte(slow.channel);
    joined += fast.channel.early_block() != nullptr ? 1 : 0;
    if (a != b) {
      ++failures;
      std::size_t r = 0;
      while (r < a.size() && r < b.size() && a[r] == b[r]) ++r;
      ADD_FAILURE() << "file \"" << visible(bytes) << "\" (buffer " << buffer_size
                    << "): records differ from record " << r << " of " << a.size() << " and "
                    << b.size();
    }
  }
  EXPECT_GT(joined, 1000);  // the records across blocks were taken whole
}

// A channel on bytes in memory reads as one on a regular file of them: the same records, with the
// channel in the same state after each.
TEST(FieldInput, BytesInMemoryReadAsAFileOfThem) {
  std::mt19937 rng(0x6d656d6f);
  const std::uint16_t sizes[] = {16, 31, 64, 512};
  for (int file = 0; file < 500; ++file) {
    const std::string bytes = table_like_file(rng);
    const std::uint16_t buffer_size = sizes[rng() % std::size(sizes)];
    FileChannel disk(bytes, buffer_size, false, true);
    MemorySource memory(bytes);
    const std::unique_ptr<Channel> channel = Channel::on_source(memory, buffer_size);
    EXPECT_EQ(channel->kind(), ChannelKind::kDiskFile);
    const std::vector<RecordRead> a = records_as_the_run_reads(disk.channel);
    const std::vector<RecordRead> b = records_as_the_run_reads(*channel);
    ASSERT_EQ(a, b) << "file \"" << visible(bytes) << "\" (buffer " << buffer_size << ")";
    EXPECT_EQ(channel->offset(), disk.channel.offset());
  }
}

TEST(FieldInput, ANextBlockThatFailsToReadFailsAtTheFieldThatReadsIt) {
  // Wherever the lead puts it, a record runs from the first block of 32 bytes into the second, or
  // starts the second; the second fails to read, as from a handle that has become a folder.
  const std::string record = "14.25,0.5,-30.5\r\n";  // 17 bytes
  for (std::size_t lead = 0; lead <= 17; ++lead) {
    const std::string bytes = std::string(lead, ' ') + record + record + record;
    std::vector<RecordRead> reads[2];
    for (int way = 0; way < 2; ++way) {
      FileChannel file(bytes, 32, false, way == 0);
      ASSERT_FALSE(end_test(file.channel));  // the first block is in
      const int folder = open(".", O_RDONLY | O_DIRECTORY);
      ASSERT_GE(folder, 0);
      ASSERT_EQ(dup2(folder, fileno(file.file)), fileno(file.file));
      close(folder);
      reads[way] =
          way == 0 ? records_as_the_run_reads(file.channel) : records_byte_by_byte(file.channel);
    }
    EXPECT_EQ(reads[0], reads[1]) << "lead " << lead;
    ASSERT_FALSE(reads[1].empty());
    EXPECT_EQ(reads[1].back().error, kPathFileAccessError) << "lead " << lead;
  }
}

TEST(FieldInput, ACopiedFieldTextKeepsItsBytes) {
  // The first field fills the first block; the next block takes its place in the buffer.
  FileChannel file("12.5, 7\r\n", 6, false);
  FieldText field;
  read_field_text(file.channel, field);
  const FieldText copy = field;
  ASSERT_EQ(copy.view(), "12.5");
  FieldText next;
  read_field_text(file.channel, next);
  EXPECT_EQ(next.view(), "7");
  EXPECT_EQ(copy.view(), "12.5");
  EXPECT_NE(copy.view().data(), field.view().data());
}

}  // namespace
}  // namespace kelvor::test
