// The records of a .GAM file as kelvor's run reads them, one at a time: the
// reference impedance, then, while the end test finds a byte, three fields a
// record, each field text scanned to a single as it is read, and each record
// converted by kelvor's computation.  Where kelvor's run would stop with a
// run-time error, the reader notes the stop and, where the bytes can still be
// read, goes on, so that what lies after it can be shown as not in the
// table.  The file is read in blocks as kelvor reads it: memory stays the same
// whatever its size.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "gamtool/byte_sources.h"
#include "textio/record_reader.h"

namespace gamtool {

using kelvor::kRecordFields;  // frequency, magnitude, angle

// One field as the run reads it.
struct FieldRead {
  std::size_t offset = 0;  // of its first byte (after the blanks before it)
  std::size_t next = 0;    // of the byte after its delimiter
  std::string text;        // the field text as the conversion sees it (at most 255 bytes)
  float value = 0;
  // Where the scan's number ends in the text (what follows is not read), when it has no error.
  std::size_t end = 0;
  int error = 0;  // the scan's run-time error (Overflow, Type mismatch), or 0
};

// One record: its fields, and kelvor's computation of it.
struct GamRecord {
  std::size_t number = 0;  // 1-based
  FieldRead fields[kRecordFields];
  // The fields read: all three, or where next() is false because the
  // reading of a field failed, those before it.
  unsigned fields_read = 0;
  float frequency() const { return fields[0].value; }
  float magnitude() const { return fields[1].value; }
  float angle_degrees() const { return fields[2].value; }
  float r = 0, x = 0;
  float angle_radians = 0;  // the angle as the computation leaves it
  // The record's own run-time error: the scan of one of its fields, or the
  // computation's (Overflow, Division by zero, Illegal function call); 0 when
  // it converts.
  int error = 0;
  // Whether kelvor's table holds its line: false for the record that stops
  // the run and for every record after it.
  bool in_table = true;
};

// Where and why kelvor's run stops, once the reading has ended.
struct RunStop {
  int error = 0;  // 0: the run ends normally after every record
  // The 1-based record whose reading or conversion raises the error; 0 for
  // the reference impedance.
  std::size_t record = 0;
  std::size_t lines = 0;   // data lines in kelvor's table
  std::size_t offset = 0;  // where the failing field starts, or where a missing one would
};

// Sees the reading as it goes: the input's bytes as the channel reads them (a
// block or two ahead of the fields), and each field as soon as it is read,
// while its end is still among the last bytes read.  For a report that tells
// where things are in the bytes without keeping them.
class ReadingWatch : public ByteWatch {
 public:
  // A field whose text starts at start (after the blanks before it); the
  // reading goes on at next, after its delimiter.
  virtual void field_read(std::size_t start, std::size_t next) = 0;

 protected:
  ~ReadingWatch() = default;
};

class GamReader {
 public:
  GamReader();
  ~GamReader();
  GamReader(const GamReader&) = delete;
  GamReader& operator=(const GamReader&) = delete;

  // Opens a file by its path ("-" is standard input); false with the
  // system's reason.  crlf_fix reads line feeds that follow no carriage
  // return as CR LF.  A watch, where given, sees the reading.
  bool open(const std::string& path, std::string& reason, bool crlf_fix = false,
            ReadingWatch* watch = nullptr);
  // Reads bytes held in memory, as a file of them would be read.
  void open_bytes(std::string_view bytes, bool crlf_fix = false, ReadingWatch* watch = nullptr);

  // The reference impedance, read first: false where its reading fails (the
  // stop says why).  requires open
  bool reference(FieldRead& z0);
  // The next record: false at the end of the data, or where the reading
  // itself fails (Input past end of file, a failed read): the stop says
  // which, and the record holds the fields read before.  A record whose scan or computation fails
  // is given, with its error, and so are those after it.  requires reference() was true
  bool next(GamRecord& record);
  // Where kelvor's run stops; final once reference() or next() is false.
  const RunStop& stop() const;
  // The run-time error that ended the reading itself (Input past end of file,
  // a failed read, or the scan of the reference impedance), 0 at the end of
  // the data; and where the failing field starts, or where a missing one would.
  int reading_error() const;
  std::size_t reading_error_offset() const;
  // A regular file or bytes in memory, which a second reading reads again.
  bool can_read_again() const;
  // LF-only line ends read as CR LF so far (with crlf_fix).
  std::size_t line_feeds_fixed() const;
  // Once the reading has ended, reads the bytes after it to the end of the
  // input, which the run never reads, for the watch to see: false where a
  // read fails.  requires opened with a watch
  bool read_rest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The name of a run-time error as gamtool reports it ("Overflow").
std::string_view error_name(int error);

}  // namespace gamtool
