/*
 * Turns Touchstone text into reflection points, and writes such points as .GAM or Touchstone text.
 * The parser goes line by line, cuts off comments and hands what is left to the option, keyword or
 * data handler. Data numbers queue up, and each three become a point under the options in force at
 * that moment, so an option line affects only the data after it. The first failure stops the parse
 * and carries the line it was found on. What can only be judged over the whole text is checked
 * after the last line.
 */
#include "gamtool/touchstone.h"

#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "gamtool/shortest_text.h"

namespace gamtool {

namespace {

// Changes ASCII letters only, whatever the locale, so that option and keyword names can be
// compared in one case.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// The tokens are views into the line, so the text behind it must outlive them. A run of separators
// counts as one and no token is empty: "1,,2" gives two tokens. Taking the carriage return as a
// separator lets CR LF files through.
std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() &&
           (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == ','))
      ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
           line[i] != ',')
      ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// A number token: its double and, for a value taken over unchanged, the
// single nearest to the decimal text itself (not to its double).
struct Number {
  double value;
  float single;
};

bool number_of(std::string_view token, Number& n) {
  const std::string text(token);
  char* end = nullptr;
  errno = 0;
  n.value = std::strtod(text.c_str(), &end);
  // The whole token must be used up, so "1.5x" is refused, and so are "inf" and "1e999", whose
  // double is not finite. Only the double is tested: "1e39" passes with an infinite single, which
  // add_point and parse_touchstone catch later.
  if (end != text.c_str() + text.size() || !std::isfinite(n.value)) return false;
  n.single = std::strtof(text.c_str(), nullptr);
  return true;
}

enum class Parameter { kS, kY, kZ };
enum class Format { kMA, kDB, kRI };

struct Options {
  double unit_hz = 1e9;
  Parameter parameter = Parameter::kS;
  Format format = Format::kMA;
  Number reference{50, 50};
};

// Good for one parse call: the flags, options and queued numbers start from their initial values
// here and are not reset by parse.
class Parser {
 public:
  Parser(OnePort& port, TouchstoneError& error) : port_(port), error_(error) {}

  bool parse(std::string_view text) {
    std::size_t line_number = 0;
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      ++line_number;
      line_ = line_number;
      const std::size_t comment = line.find('!');
      if (comment != std::string_view::npos) line = line.substr(0, comment);
      const std::vector<std::string_view> tokens = tokens_of(line);
      if (tokens.empty()) {
        if (end == text.size()) break;
        continue;
      }
      // Blank and comment lines do not count, so an error found only at the end points to the last
      // line with content.
      last_line_ = line_number;
      if (ended_) return fail("data after [End]");
      // The first character of the first token picks the handler. The option and keyword handlers
      // get the whole line, because a keyword name such as NUMBER OF PORTS has spaces in it and
      // would be split into tokens.
      bool ok = tokens[0][0] == '#'   ? option_line(line)
                : tokens[0][0] == '[' ? keyword(line)
                                      : data(tokens);
      if (!ok) return false;
      if (end == text.size()) break;
    }
    // What the whole file lacks is reported at its last line.
    line_ = last_line_;
    if (version2_ && !in_network_data_ && !ended_)
      return fail("no [Network Data] in a Touchstone 2.0 file");
    // Only a 2.0 file can get here with numbers left over, as a 1.x data line must hold exactly
    // three.
    if (!pending_.empty())
      return fail("the last point has " + std::to_string(pending_.size()) + " of its 3 numbers");
    // The count stays at -1 when the file does not state one, and then nothing is compared.
    if (expected_points_ >= 0 && static_cast<long>(port_.points.size()) != expected_points_) {
      return fail("[Number of Frequencies] says " + std::to_string(expected_points_) +
                  " but the file has " + std::to_string(port_.points.size()));
    }
    port_.reference_ohms = options_.reference.single;
    return true;
  }

 private:
  // Returns false so that a handler can report and leave in one statement.
  bool fail(std::string what) {
    error_ = {line_, std::move(what)};
    return false;
  }

  // Options may come in any order, and those not named keep the defaults in Options. "# MHZ R 75"
  // gives a unit of 1e6, S, MA and a reference of 75.
  bool option_line(std::string_view line) {
    if (version2_ && !version_seen_) return fail("the option line comes before [Version]");
    if (options_seen_) return true;  // only the first option line counts
    if (in_network_data_) return fail("an option line inside [Network Data]");
    options_seen_ = true;
    // Cutting just after the '#' makes "#MHZ" work like "# MHZ".
    line.remove_prefix(line.find('#') + 1);
    const std::vector<std::string_view> tokens = tokens_of(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string t = upper(tokens[i]);
      if (t == "HZ")
        options_.unit_hz = 1;
      else if (t == "KHZ")
        options_.unit_hz = 1e3;
      else if (t == "MHZ")
        options_.unit_hz = 1e6;
      else if (t == "GHZ")
        options_.unit_hz = 1e9;
      else if (t == "S")
        options_.parameter = Parameter::kS;
      else if (t == "Y")
        options_.parameter = Parameter::kY;
      else if (t == "Z")
        options_.parameter = Parameter::kZ;
      else if (t == "H" || t == "G")
        return fail(t + " parameters belong to two-port files");
      else if (t == "MA")
        options_.format = Format::kMA;
      else if (t == "DB")
        options_.format = Format::kDB;
      else if (t == "RI")
        options_.format = Format::kRI;
      else if (t == "R") {
        if (i + 1 == tokens.size() || !number_of(tokens[i + 1], options_.reference)) {
          return fail("the option R wants a number");
        }
        // Steps over the value of R, which would otherwise be taken as an unknown option.
        ++i;
      } else {
        return fail("unknown option '" + std::string(tokens[i]) + "' in the option line");
      }
    }
    return true;
  }

  bool keyword(std::string_view line) {
    const std::size_t open = line.find('['), close = line.find(']');
    if (close == std::string_view::npos) return fail("a keyword without its ']'");
    const std::string name = upper(line.substr(open + 1, close - open - 1));
    const std::vector<std::string_view> args = tokens_of(line.substr(close + 1));
    if (!version_seen_ && name != "VERSION") return fail("[" + name + "] before [Version]");
    // NOISE DATA is let through here so that it fails below with its own message.
    if (in_network_data_ && name != "END" && name != "NOISE DATA")
      return fail("[" + name + "] inside [Network Data]");
    if (name == "VERSION") {
      // A 1.x data line that is accepted always completes a point, so the point list and the
      // option flag together show whether content came before this keyword.
      if (version_seen_ || !port_.points.empty() || options_seen_)
        return fail("[Version] must come first");
      if (args.empty() || (args[0] != "2.0" && args[0] != "2.1"))
        return fail("unsupported Touchstone version");
      version_seen_ = version2_ = true;
    } else if (name == "NUMBER OF PORTS") {
      // Text that is not a number gives 0 and fails like any other wrong port count.
      long ports = args.empty() ? 0 : std::strtol(std::string(args[0]).c_str(), nullptr, 10);
      if (ports != 1)
        return fail("a file of " + (args.empty() ? std::string("?") : std::string(args[0])) +
                    " ports: gamtool reads one-port files only");
      ports_seen_ = true;
    } else if (name == "NUMBER OF FREQUENCIES") {
      Number n{};
      if (args.empty() || !number_of(args[0], n) || n.value < 0)
        return fail("[Number of Frequencies] wants a count");
      expected_points_ = static_cast<long>(n.value);
    } else if (name == "NUMBER OF NOISE FREQUENCIES" || name == "NOISE DATA") {
      return fail("noise data: gamtool reads one-port network data only");
    } else if (name == "TWO-PORT DATA ORDER") {
      return fail("[Two-Port Data Order]: gamtool reads one-port files only");
    } else if (name == "REFERENCE") {
      if (args.size() != 1 || !number_of(args[0], reference_))
        return fail("[Reference] wants one impedance");
      has_reference_ = true;
    } else if (name == "NETWORK DATA") {
      if (!options_seen_)
        return fail("no option line: a Touchstone 2.0 file needs one before [Network Data]");
      if (!ports_seen_) return fail("no [Number of Ports] before [Network Data]");
      // Applied only here, so [Reference] wins over the R of the option line whichever of them
      // came first.
      if (has_reference_) options_.reference = reference_;
      in_network_data_ = true;
    } else if (name == "END") {
      // From here on parse refuses every line that has a token; blank and comment lines still
      // pass.
      in_network_data_ = false;
      ended_ = true;
    } else if (name == "MATRIX FORMAT" || name == "MIXED-MODE ORDER" ||
               name == "BEGIN INFORMATION" || name == "END INFORMATION") {
      // Nothing that a one-port file needs.
    } else {
      return fail("unknown keyword [" + name + "]");
    }
    return true;
  }

  // In version 1.x each line is one point. In 2.0 the numbers form one stream and a point may
  // cross lines: "1 0.5" followed by "90" is a single point.
  bool data(const std::vector<std::string_view>& tokens) {
    if (version2_ && !in_network_data_) return fail("data outside [Network Data]");
    if (!version2_ && tokens.size() != 3) {
      // The counts 9 and 5 fail like every count but 3; they only select a clearer message.
      if (tokens.size() == 9)
        return fail("two-port data (9 numbers a line): gamtool reads one-port files only");
      if (tokens.size() == 5)
        return fail("noise data (5 numbers a line): gamtool reads one-port files only");
      return fail("a one-port data line has 3 numbers, this one " + std::to_string(tokens.size()));
    }
    for (std::string_view t : tokens) {
      Number n{};
      if (!number_of(t, n)) return fail("malformed number '" + std::string(t) + "'");
      pending_.push_back(n);
      if (pending_.size() == 3) {
        if (!add_point()) return false;
        pending_.clear();
      }
    }
    return true;
  }

  // Expects exactly three queued numbers: frequency, then the two parts of the value. A frequency
  // of 1.5 in GHZ becomes 1.5 * 1e9 / 1e6 = 1500 MHz.
  bool add_point() {
    const Number& f = pending_[0];
    const Number& a = pending_[1];
    const Number& b = pending_[2];
    ReflectionPoint p{};
    // Values taken over as they are become the single nearest to their text.
    p.frequency_mhz =
        options_.unit_hz == 1e6 ? f.single : static_cast<float>(f.value * options_.unit_hz / 1e6);
    constexpr double kDegree = std::numbers::pi / 180;
    // S in polar form skips complex arithmetic, so an angle of 270 stays 270 instead of coming
    // back from arg as -90. A DB value of -20 gives a magnitude of 0.1.
    if (options_.parameter == Parameter::kS && options_.format != Format::kRI) {
      p.magnitude = options_.format == Format::kMA
                        ? a.single
                        : static_cast<float>(std::pow(10.0, a.value / 20));
      p.angle_degrees = b.single;
    } else {
      // The other combinations, S in RI among them, pass through a complex value in double; for S,
      // gamma is then that value itself. RI "0 -0.5" ends as magnitude 0.5 at -90 degrees.
      std::complex<double> v;
      switch (options_.format) {
        case Format::kMA: v = std::polar(a.value, b.value * kDegree); break;
        case Format::kDB: v = std::polar(std::pow(10.0, a.value / 20), b.value * kDegree); break;
        case Format::kRI: v = {a.value, b.value}; break;
      }
      // Z and Y normalised to R: as they stand in version 1.x, divided by R
      // (Z) or multiplied by it (Y) in 2.0.
      const double r = options_.reference.value;
      std::complex<double> gamma = v;
      if (options_.parameter == Parameter::kZ) {
        // With R 50, 100 ohms in a 2.0 file gives z = 2 and gamma = (2 - 1) / (2 + 1) = 1/3. A 1.x
        // file states the same load as 2.
        const std::complex<double> z = version2_ ? v / r : v;
        gamma = (z - 1.0) / (z + 1.0);
      } else if (options_.parameter == Parameter::kY) {
        // The same load as an admittance: 0.01 * 50 = 0.5, and (1 - 0.5) / (1 + 0.5) is again 1/3.
        // The swapped signs against the Z formula come from y = 1/z.
        const std::complex<double> y = version2_ ? v * r : v;
        gamma = (1.0 - y) / (1.0 + y);
      }
      p.magnitude = static_cast<float>(std::abs(gamma));
      // A real reflection is at angle 0, never at -0.
      p.angle_degrees = static_cast<float>(std::arg(gamma) / kDegree) + 0.0f;
    }
    // Catches numbers that fit a double but not a single, and also z or y equal to -1, where the
    // divisor above is 0.
    if (!std::isfinite(p.frequency_mhz) || !std::isfinite(p.magnitude) ||
        !std::isfinite(p.angle_degrees)) {
      return fail("a value beyond the range of a single");
    }
    port_.points.push_back(p);
    return true;
  }

  OnePort& port_;
  TouchstoneError& error_;
  Options options_;
  // line_ is the line that fail reports.
  std::size_t line_ = 0, last_line_ = 0;
  bool options_seen_ = false, version_seen_ = false, version2_ = false, ports_seen_ = false;
  bool in_network_data_ = false, ended_ = false, has_reference_ = false;
  Number reference_{50, 50};
  long expected_points_ = -1;
  // Holds at most three numbers; data empties it after each point.
  std::vector<Number> pending_;
};

}  // namespace

bool parse_touchstone(std::string_view text, OnePort& port, TouchstoneError& error) {
  // Points of an earlier parse are dropped first. After a failure the port may hold the points
  // read before it, so only a true result makes it usable.
  port = OnePort{};
  Parser parser(port, error);
  if (!parser.parse(text)) return false;
  if (!std::isfinite(port.reference_ohms)) {
    error = {0, "the reference impedance is beyond the range of a single"};
    return false;
  }
  return true;
}

// shortest_single_text requires finite values. parse_touchstone lets no others through, and a port
// filled in another way must keep to the same rule.
std::string gam_text(const OnePort& port) {
  std::string out = shortest_single_text(port.reference_ohms) + "\r\n";
  for (const ReflectionPoint& p : port.points) {
    out += shortest_single_text(p.frequency_mhz);
    out += ',';
    out += shortest_single_text(p.magnitude);
    out += ',';
    out += shortest_single_text(p.angle_degrees);
    out += "\r\n";
  }
  return out;
}

std::string touchstone_text(const OnePort& port, std::string_view source) {
  std::string out = "! gamtool to-s1p from ";
  out += source;
  out += "\n! " + std::to_string(port.points.size()) + " records, reference impedance " +
         shortest_single_text(port.reference_ohms) + " ohms\n";
  // These options match the units in which the points are stored. parse_touchstone therefore takes
  // each number over without conversion, and the points come back as the same singles.
  out += "# MHZ S MA R " + shortest_single_text(port.reference_ohms) + "\n";
  for (const ReflectionPoint& p : port.points) {
    out += shortest_single_text(p.frequency_mhz) + " " + shortest_single_text(p.magnitude) + " " +
           shortest_single_text(p.angle_degrees) + "\n";
  }
  return out;
}

}  // namespace gamtool
