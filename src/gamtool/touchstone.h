// Touchstone files read into the reflection records of a .GAM file.
//
// Version 1.x: comments after "!", keywords in any case, an optional option
// line "# [HZ|KHZ|MHZ|GHZ] [S|Y|Z] [MA|DB|RI] [R n]" before the data, whose
// defaults are GHZ S MA R 50; a point a line for one and two ports (the
// two-port order S11 S21 S12 S22, noise parameters after the network data
// left aside), the rows of the matrix on lines of their own for more; the
// number of ports from the name's ".sNp".  Version 2.0: "[Version] 2.0", a
// required option line, "[Number of Ports]", "[Two-Port Data Order]",
// "[Reference]" (its values may go on over the following lines),
// "[Matrix Format] Full|Lower|Upper", "[Number of Frequencies]",
// "[Network Data]", "[Noise Data]" (left aside), "[End]".  Line ends CR LF,
// LF or CR alone; a UTF-8 byte order mark is skipped.
//
// One port's reflection is taken: S_NN, the reflection at port N with every
// other port terminated in its own reference.  Z and Y parameters are turned
// into S against the references: normalised to R in version 1.x, in ohms and
// siemens in 2.0.  Port impedances given for each point in "! Port
// Impedance" comments after it (HFSS exports data that is "not
// renormalized" so) are the references of that point's S.  Every point is
// then referred to one reference impedance, the .GAM file's: the one asked
// for, else the file's own (the option line's R, or [Reference] of the
// port), by power waves (see renormalisation.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamtool/renormalisation.h"

namespace gamtool {

// The option line's words for the format of the pairs of numbers and the
// unit of the frequencies, which a reader takes in any case.
enum class TouchstoneFormat { kMA, kDB, kRI };
enum class FrequencyUnit { kHz, kKHz, kMHz, kGHz };

// Their spellings, "MA", "GHZ", and back; false for a text that is none.
std::string_view format_word(TouchstoneFormat format);
std::string_view unit_word(FrequencyUnit unit);
bool format_of_word(std::string_view word, TouchstoneFormat& format);
bool unit_of_word(std::string_view word, FrequencyUnit& unit);
// The powers of ten that take a frequency in the unit to one in MHz: 3 for
// GHZ, -6 for HZ.
int places_to_mhz(FrequencyUnit unit);

// One reflection record as a .GAM file holds it.
struct ReflectionPoint {
  float frequency_mhz;
  float magnitude;
  float angle_degrees;
};

struct OnePort {
  float reference_ohms = 50;
  std::vector<ReflectionPoint> points;
};

struct TouchstoneError {
  std::size_t line = 0;  // 1-based; 0 for the file as a whole
  std::string what;
};

// What to take out of a file.
struct TouchstoneRequest {
  // The file's name: the suffix ".sNp" (any case) gives the number of ports
  // of a 1.x file.  Without it a 1.x file is one-port, or two-port where its
  // first data line has 9 numbers.
  std::string_view name;
  // The port whose reflection is taken, from 1; 0 takes the one port of a
  // one-port file and refuses a file of more.
  unsigned port = 0;
  // The reference impedance of the .GAM file, the one Γ is referred to;
  // without it the file's own.  requires > 0 and finite
  std::optional<float> reference;
};

// What the reading found beyond the values.
struct TouchstoneReading {
  unsigned ports = 0;
  // The points carried their own port impedances, which the reading used.
  bool port_impedances = false;
  bool complex_port_impedances = false;
  double lowest_port_ohms = 0, highest_port_ohms = 0;  // of their real parts
  // Some point's S was referred to the .GAM file's reference from another.
  bool renormalised = false;
};

// A point read, and its frequency in MHz as the file gives it, to the
// nearest double.
struct TouchstonePoint {
  ReflectionPoint record;
  double exact_frequency_mhz;
};

// Reads a Touchstone file given a piece at a time, in memory that does not
// grow with the file (a line and a point at a time), and gives the
// reflection at the requested port: the points are the singles nearest to
// the values the file gives (in MHz, magnitude and degrees), taken from the
// texts themselves where they stand in the file as they go into the .GAM
// file, else computed in doubles and rounded once to a single.  A file that
// is malformed, holds no data or does not have the port asked for is
// refused, with the error and its line; texts of the file in a message are
// escaped (\x1B).  A point is given once the line after it shows that no
// port impedance of its own follows.
class TouchstoneReader {
 public:
  explicit TouchstoneReader(const TouchstoneRequest& request);
  ~TouchstoneReader();
  TouchstoneReader(const TouchstoneReader&) = delete;
  TouchstoneReader& operator=(const TouchstoneReader&) = delete;

  // The next bytes of the file, cut anywhere; false once it is refused.
  bool take(std::string_view bytes);
  // The end of the file; false where it is refused.
  bool finish();
  // The points read since the last call, moved into points (emptied first).
  void take_points(std::vector<TouchstonePoint>& points);
  // The .GAM file's reference impedance: final once a point has been given.
  float reference_ohms() const;
  const TouchstoneReading& reading() const;
  // Why the file is refused, once take() or finish() is false.
  const TouchstoneError& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A whole file in memory read at once.
bool read_touchstone(std::string_view text, const TouchstoneRequest& request, OnePort& port,
                     TouchstoneReading& reading, TouchstoneError& error);

// A whole file in memory read as a one-port file (named .s1p).
bool parse_touchstone(std::string_view text, OnePort& port, TouchstoneError& error);

// The magnitude and angle in degrees of a reflection, as the reading rounds
// them to singles: |s| by hypot, the angle by atan2 times 180/pi, in
// (-180, 180], never -0.
void polar_singles(Complex s, float& magnitude, float& angle_degrees);

// A line for standard error about the port impedances used, where the
// points' S was renormalised from them; empty otherwise.
std::string renormalisation_note(const TouchstoneReading& reading, float reference_ohms);

// A .GAM file of the points, CR LF line ends, that kelvor reads back to the
// very same singles: "z0", then "frequency,magnitude,angle" per point.
std::string gam_text(const OnePort& port);
// Its first line, the reference impedance and CR LF; and one record's line:
// "frequency,magnitude,angle" and CR LF.
std::string gam_reference_line(float reference_ohms);
std::string gam_record_line(const ReflectionPoint& point);

}  // namespace gamtool
