/*
 * Reads Touchstone text, given in pieces of any size, and turns it into the points of a .GAM file,
 * then writes such points as text. Bytes are cut into lines, and a line goes to the option line, a
 * keyword, the port references or the data; the numbers gather in pending_ until a point is full.
 * That point is then held back, because a comment after it may still give its port impedance, and
 * is referred to the output's reference and put in `ready` when the next point starts or the data
 * ends. So finish() has to follow the last take(), or the last point is lost. The first error is
 * kept and stops the reading for good.
 */
#include "gamtool/touchstone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "gamtool/decimal_text.h"
#include "gamtool/shortest_text.h"

namespace gamtool {

namespace {

// The most ports a file may have: 1 + 2 * 256^2 numbers a point.
constexpr unsigned kMostPorts = 256;

// Folds a to z alone, whatever the locale: 'a' is 97 and 'A' is 65, hence the 32. Bytes beyond
// ASCII pass through unchanged.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// A comma separates as a space does, so "1,,2" is two tokens with no empty one between them.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == ','; }

// The tokens are views into the line and must not outlive it. None is empty, which lets callers
// look at tokens[0][0] once they know there is a token.
std::vector<std::string_view> tokens_of(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// A text of the file for a message: printable ASCII as it is, every other
// byte as \xNN, so that nothing of the file acts on a terminal; a long one
// cut short.
std::string escaped(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    // Unsigned, since a byte above 0x7F could be negative as a plain char, and c >> 4 would then
    // index kHex below its start. The backslash is escaped as \x5C, so that the four characters
    // \x41 in a file cannot be mistaken for an escaped byte.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (text.size() > kShown) out += "...";
  return out;
}

// An impedance in ohms for a message, to 6 digits.
std::string short_text(double value) {
  // Room enough for any double: the longest finite text at 6 digits is like -1.23457e+308, 13
  // characters.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// The number of ports a name's suffix ".sNp" gives; 0 for any other name.
unsigned ports_of_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return 0;
  const std::string suffix = upper(name.substr(dot + 1));
  // A length of 3 to 5 leaves one to three digits between S and P, so the count stays below 1000
  // and cannot overflow. ".s2p" gives 2 and ".s16p" gives 1 * 10 + 6 = 16. A dot in a folder's
  // name does no harm: "a.s2p/data" has the suffix "S2P/DATA", which is too long.
  if (suffix.size() < 3 || suffix.size() > 5 || suffix.front() != 'S' || suffix.back() != 'P')
    return 0;
  unsigned ports = 0;
  for (std::size_t i = 1; i + 1 < suffix.size(); ++i) {
    if (suffix[i] < '0' || suffix[i] > '9') return 0;
    ports = ports * 10 + static_cast<unsigned>(suffix[i] - '0');
  }
  return ports >= 1 && ports <= kMostPorts ? ports : 0;
}

std::string ports_text(unsigned ports) {
  return ports == 1   ? "a one-port"
         : ports == 2 ? "a two-port"
                      : "a " + std::to_string(ports) + "-port";
}

// The --port options that fit a file of so many ports, for a message.
std::string port_choice(unsigned ports) {
  if (ports == 2) return "--port 1 or --port 2";
  return "--port 1 to --port " + std::to_string(ports);
}

enum class Parameter { kS, kY, kZ };
enum class Layout { kFull, kLower, kUpper };

// A number of a point: its double and its single, each the nearest to the
// text (the frequency's in MHz), and the line it stands on.
struct Number {
  double value;
  float single;
  std::size_t line;
};

// The unit is applied by moving the decimal point in the text, not by multiplying, so 2.4 GHz with
// 3 places is read as 2400. The single is read from the text as well, because casting the double
// would round twice. The copy into a string gives strtod and strtof the terminating null that a
// view lacks.
Number number_of(std::string_view text, std::size_t line, int places = 0) {
  const std::string t = places == 0 ? std::string(text) : decimal_shifted(text, places);
  return {std::strtod(t.c_str(), nullptr), std::strtof(t.c_str(), nullptr), line};
}

// A point as the file gives it, before it is referred to the .GAM file's
// reference: its S at the port (or the S of its Z or Y) in doubles, and the
// singles of the record where S stands in the file as it goes into it.
struct FilePoint {
  std::size_t line = 0;
  float frequency_mhz = 0;
  // Serves to tell where noise data starts, and goes out beside the record, whose frequency is the
  // single.
  double exact_frequency_mhz = 0;
  Complex s;
  float magnitude = 0, angle_degrees = 0;
  bool has_port_impedance = false;
  Complex port_impedance;
};

}  // namespace

// The reading itself, behind TouchstoneReader. What the reader hands out stands in the public
// members; the rest records how far the file has come. Methods that return bool return false only
// after fail(), so a false is passed straight up to the caller.
struct TouchstoneReader::State {
  explicit State(const TouchstoneRequest& request) : name_(request.name) {
    request_ = request;
    request_.name = name_;  // kept: the reader may outlive the request's name
  }

  // Takes bytes: the lines as they end (CR LF, LF or CR alone), the rest
  // kept for the bytes after them.
  bool take(std::string_view bytes) {
    if (failed_) return false;
    while (!bytes.empty()) {
      // Remembered across calls: where one piece ends in CR and the next begins with LF, that LF
      // belongs to the line already taken. Counted as an empty line, it would shift the line
      // numbers of errors and cut short a Port Impedance comment that goes on.
      if (after_carriage_return_ && bytes[0] == '\n') {
        bytes.remove_prefix(1);
        after_carriage_return_ = false;
        continue;
      }
      after_carriage_return_ = false;
      const std::size_t end = bytes.find_first_of("\r\n");
      if (end == std::string_view::npos) {
        partial_.append(bytes);
        // Bounds what is kept of an unfinished line to 1 MiB, so that input without line ends
        // cannot fill the memory. The line is not counted yet, hence line_number_ + 1 for the
        // message.
        if (partial_.size() > kLongestLine) {
          line_ = line_number_ + 1;
          return fail("a line of more than " + std::to_string(kLongestLine) + " bytes");
        }
        return true;
      }
      after_carriage_return_ = bytes[end] == '\r';
      bool ok = false;
      if (partial_.empty()) {
        ok = next_line(bytes.substr(0, end));
      } else {
        partial_.append(bytes.substr(0, end));
        // The line moves to a local that lives through next_line(), whose tokens point into it.
        // The clear() is needed because a string moved from may still hold anything.
        const std::string line = std::move(partial_);
        partial_.clear();
        ok = next_line(line);
      }
      if (!ok) return false;
      bytes.remove_prefix(end + 1);
    }
    return true;
  }

  bool finish() {
    if (failed_) return false;
    // A last line without a line end counts as a line; text that ends in one leaves nothing here,
    // so no empty line is added.
    if (!partial_.empty()) {
      const std::string line = std::move(partial_);
      partial_.clear();
      if (!next_line(line)) return false;
    }
    // What the whole file lacks is reported at its last line.
    line_ = std::max<std::size_t>(line_number_, 1);
    return end_of_file();
  }

  std::vector<TouchstonePoint> ready;
  TouchstoneReading reading;
  TouchstoneError error;
  // Set by refer() from the first point; a file that gives no point leaves it at 50.
  float reference = 50;

 private:
  static constexpr std::size_t kLongestLine = std::size_t{1} << 20;

  // Reports at line_, so whoever blames an earlier line sets line_ first. Returns false for use as
  // `return fail(...)`.
  bool fail(std::string what) {
    error = {line_, std::move(what)};
    failed_ = true;
    return false;
  }

  bool next_line(std::string_view line) {
    line_ = ++line_number_;
    if (line_number_ == 1) {
      if (line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"))
        return fail("UTF-16 text: a Touchstone file is ASCII text");
      // The UTF-8 byte order mark is dropped; left in place it would be part of the first token
      // and hide a '#' or '[' there.
      if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    }
    std::string_view comment;
    const std::size_t bang = line.find('!');
    const bool has_comment = bang != std::string_view::npos;
    if (has_comment) {
      comment = line.substr(bang + 1);
      line = line.substr(0, bang);
    }
    const std::vector<std::string_view> tokens = tokens_of(line);
    // While numbers are wanted, the line must be a comment alone. A line with data, or an empty
    // one, ends the Port Impedance comment too early, and that is an error.
    if (port_impedance_wanted_ > 0) {
      // A port impedance of many ports goes on over the comment lines after it.
      if (!tokens.empty() || !has_comment) return port_impedance_cut_short();
      return port_impedance_numbers(comment);
    }
    // A comment after the data of a line is about that data.
    if (!tokens.empty() && !take_tokens(line, tokens)) return false;
    return !has_comment || port_impedance_comment(comment);
  }

  // The order of the tests matters. An information block is skipped before anything else looks at
  // it, so its text may hold any words, even keywords. References still wanted come next, since
  // their numbers would otherwise be taken for data.
  bool take_tokens(std::string_view line, const std::vector<std::string_view>& tokens) {
    if (in_information_) {
      if (tokens[0][0] == '[' && upper(keyword_name(line)) == "END INFORMATION")
        in_information_ = false;
      return true;
    }
    if (ended_) return fail("data after [End]");
    // The impedances of [Reference] may run over several lines; a '#' or '[' before the last of
    // them means that some are lacking.
    if (references_wanted_ > 0 && tokens[0][0] != '#' && tokens[0][0] != '[')
      return reference_values(tokens);
    if (references_wanted_ > 0) return references_cut_short();
    if (tokens[0][0] == '#') return option_line(line);
    if (tokens[0][0] == '[') return keyword(line);
    return data(tokens);
  }

  // ---- comments ---------------------------------------------------------

  // A "Port Impedance" comment: the port impedances of the point before it,
  // a pair of numbers (real and imaginary ohms) a port.
  bool port_impedance_comment(std::string_view comment) {
    constexpr std::string_view kKey = "Port Impedance";
    const std::size_t text = comment.find_first_not_of(" \t");
    // The key has to open the comment, blanks aside, in just this spelling; any other comment is
    // passed over without error.
    if (text == std::string_view::npos || comment.substr(text, kKey.size()) != kKey) return true;
    if (!held_ || !pending_.empty())
      return fail("a Port Impedance comment before the data of its point");
    if (held_->has_port_impedance) {
      return fail("a second Port Impedance comment for the point of line " +
                  std::to_string(held_->line));
    }
    port_impedance_line_ = line_;
    port_impedance_values_.clear();
    // Two numbers a port, real part first: a 3-port file wants 6. A count above 0 also tells
    // next_line() that the comment goes on.
    port_impedance_wanted_ = 2 * ports_;
    return port_impedance_numbers(comment.substr(text + kKey.size()));
  }

  bool port_impedance_numbers(std::string_view text) {
    // Some exports leave a stray "!" among the numbers.
    std::string numbers(text);
    std::replace(numbers.begin(), numbers.end(), '!', ' ');
    for (std::string_view t : tokens_of(numbers)) {
      if (!is_decimal_number(t))
        return fail("malformed number '" + escaped(t) + "' in a Port Impedance comment");
      if (port_impedance_values_.size() == port_impedance_wanted_) {
        return fail("a Port Impedance comment of more than " +
                    std::to_string(port_impedance_wanted_) + " numbers");
      }
      port_impedance_values_.push_back(number_of(t, line_).value);
    }
    if (port_impedance_values_.size() < port_impedance_wanted_) return true;
    // Back to 0, so that the next line is read as usual. The pair of the chosen port is the one
    // kept: for port 2, n is 1 and the values are numbers 2 and 3, counted from 0.
    port_impedance_wanted_ = 0;
    const unsigned n = port_index();
    held_->has_port_impedance = true;
    held_->port_impedance = {port_impedance_values_[2 * n], port_impedance_values_[2 * n + 1]};
    return true;
  }

  // A Port Impedance comment that ends before its last number, said at its
  // first line.
  bool port_impedance_cut_short() {
    line_ = port_impedance_line_;
    return fail("the Port Impedance comment has " + std::to_string(port_impedance_values_.size()) +
                " of its " + std::to_string(port_impedance_wanted_) + " numbers");
  }

  // ---- the option line and the keywords ---------------------------------

  bool option_line(std::string_view line) {
    if (version2_ && !version_seen_) return fail("the option line comes before [Version]");
    if (option_line_ != 0) {
      return fail("a second option line (the first is line " + std::to_string(option_line_) +
                  "): which one the data follows is not clear");
    }
    if (first_data_line_ != 0) {
      return fail("an option line after the data of line " + std::to_string(first_data_line_) +
                  ": it must come before the data");
    }
    if (in_network_data_) return fail("an option line inside [Network Data]");
    option_line_ = line_;
    // The options come in any order and in either case, and one left out keeps its default: GHz,
    // S, MA and 50 ohms. "# MHz S RI R 75" thus sets 0 places, S, RI and 75 ohms.
    line.remove_prefix(line.find('#') + 1);
    const std::vector<std::string_view> tokens = tokens_of(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string t = upper(tokens[i]);
      if (format_of_word(t, format_)) continue;
      if (FrequencyUnit unit{}; unit_of_word(t, unit)) {
        unit_places_ = places_to_mhz(unit);
      } else if (t == "S") {
        parameter_ = Parameter::kS;
      } else if (t == "Y") {
        parameter_ = Parameter::kY;
      } else if (t == "Z") {
        parameter_ = Parameter::kZ;
      } else if (t == "H" || t == "G") {
        return fail(t + " parameters: gamtool reads S, Y and Z");
      } else if (t == "R") {
        if (i + 1 == tokens.size()) return fail("the option R wants a number");
        if (!is_decimal_number(tokens[i + 1]))
          return fail("the option R wants a number, not '" + escaped(tokens[i + 1]) + "'");
        // The ++i steps over the number, which would otherwise be taken for an unknown option on
        // the next turn. The check after it covers both types: 1e39 is finite as a double but not
        // as a single.
        resistance_ = std::strtod(std::string(tokens[++i]).c_str(), nullptr);
        if (!std::isfinite(resistance_) || !std::isfinite(static_cast<float>(resistance_)))
          return fail("the reference impedance is beyond the range of a single");
      } else {
        return fail("unknown option '" + escaped(tokens[i]) + "' in the option line");
      }
    }
    return true;
  }

  // The text between the brackets, or an empty one where they do not close, which matches no
  // keyword.
  static std::string_view keyword_name(std::string_view line) {
    const std::size_t open = line.find('['), close = line.find(']');
    if (close == std::string_view::npos || close < open) return {};
    return line.substr(open + 1, close - open - 1);
  }

  bool keyword(std::string_view line) {
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return fail("a keyword without its ']'");
    const std::string name = upper(keyword_name(line));
    const std::vector<std::string_view> args = tokens_of(line.substr(close + 1));
    const std::string shown = "[" + escaped(keyword_name(line)) + "]";
    // Any keyword but [Version] is refused until [Version] has come, so a file without it can hold
    // an option line, data and comments only.
    if (!version_seen_ && name != "VERSION") return fail(shown + " before [Version]");
    if ((in_network_data_ || in_noise_data_) && name != "END" && name != "NOISE DATA")
      return fail(shown + " inside [Network Data]");
    if (name == "VERSION") {
      if (version_seen_ || first_data_line_ != 0 || option_line_ != 0)
        return fail("[Version] must come first");
      if (args.empty() || (args[0] != "2.0" && args[0] != "2.1")) {
        return fail("unsupported Touchstone version" +
                    (args.empty() ? std::string() : " '" + escaped(args[0]) + "'"));
      }
      // From here the rules of 2.0 hold: data stands inside [Network Data], the port count comes
      // from its keyword and not from the file's name, and Z and Y are taken in ohms.
      version_seen_ = version2_ = true;
    } else if (name == "NUMBER OF PORTS") {
      unsigned long ports = 0;
      if (args.size() == 1 && is_decimal_number(args[0]))
        ports = std::strtoul(std::string(args[0]).c_str(), nullptr, 10);
      // With no argument ports is still 0, so the first test decides before args[0] is touched. A
      // point or an exponent is refused because strtoul stops there and would read 1e2 as 1; a
      // minus sign wraps to a huge value and fails the upper bound.
      if (ports < 1 || ports > kMostPorts || args[0].find_first_of(".eE") != std::string::npos) {
        return fail("[Number of Ports] wants a count from 1 to " + std::to_string(kMostPorts) +
                    (args.empty() ? std::string() : ", not '" + escaped(args[0]) + "'"));
      }
      if (!set_ports(static_cast<unsigned>(ports))) return false;
    } else if (name == "TWO-PORT DATA ORDER") {
      if (ports_ != 2) return fail("[Two-Port Data Order] in a file that is not two-port");
      const std::string order = args.size() == 1 ? upper(args[0]) : "";
      if (order != "12_21" && order != "21_12")
        return fail("[Two-Port Data Order] wants 12_21 or 21_12");
      two_port_21_12_ = order == "21_12";
    } else if (name == "NUMBER OF FREQUENCIES") {
      if (args.size() != 1 || !is_decimal_number(args[0]) ||
          args[0].find_first_of(".eE-") != std::string::npos)
        return fail("[Number of Frequencies] wants a count");
      expected_points_ = std::strtol(std::string(args[0]).c_str(), nullptr, 10);
    } else if (name == "NUMBER OF NOISE FREQUENCIES") {
      if (ports_ != 2) return fail("noise data in a file that is not two-port");
    } else if (name == "REFERENCE") {
      if (ports_ == 0) return fail("[Reference] before [Number of Ports]");
      references_.clear();
      // Counts down as the values come. They may begin on this line or on the next, where
      // take_tokens() passes them on.
      references_wanted_ = ports_;
      if (!args.empty()) return reference_values(args);
    } else if (name == "MATRIX FORMAT") {
      const std::string layout = args.size() == 1 ? upper(args[0]) : "";
      if (layout == "FULL")
        layout_ = Layout::kFull;
      else if (layout == "LOWER")
        layout_ = Layout::kLower;
      else if (layout == "UPPER")
        layout_ = Layout::kUpper;
      else
        return fail("[Matrix Format] wants Full, Lower or Upper");
    } else if (name == "MIXED-MODE ORDER") {
      return fail("[Mixed-Mode Order]: gamtool reads single-ended parameters only");
    } else if (name == "BEGIN INFORMATION") {
      in_information_ = true;
    } else if (name == "END INFORMATION") {
      // The end of an open block is taken in take_tokens(), so one that arrives here has no
      // beginning.
      return fail("[End Information] without [Begin Information]");
    } else if (name == "NETWORK DATA") {
      if (option_line_ == 0)
        return fail("no option line: a Touchstone 2.0 file needs one before [Network Data]");
      if (ports_ == 0) return fail("no [Number of Ports] before [Network Data]");
      in_network_data_ = true;
    } else if (name == "NOISE DATA") {
      if (!in_network_data_) return fail("[Noise Data] without [Network Data] before it");
      // The network data ends here, so the point in hand must be whole, and the one held is given
      // out now, before the noise lines or the end. The same holds for [End].
      if (!pending_.empty()) return incomplete_point();
      if (!release_held()) return false;
      in_network_data_ = false;
      in_noise_data_ = true;
    } else if (name == "END") {
      if (!pending_.empty()) return incomplete_point();
      if (!release_held()) return false;
      in_network_data_ = in_noise_data_ = false;
      ended_ = true;
    } else {
      return fail("unknown keyword " + shown);
    }
    return true;
  }

  bool reference_values(const std::vector<std::string_view>& values) {
    for (std::string_view t : values) {
      if (references_wanted_ == 0)
        return fail("[Reference] of more than " + std::to_string(ports_) + " impedances");
      if (!is_decimal_number(t))
        return fail("malformed number '" + escaped(t) + "' in [Reference]");
      const double r = std::strtod(std::string(t).c_str(), nullptr);
      if (!(r > 0) || !std::isfinite(static_cast<float>(r)))
        return fail("[Reference] wants impedances above 0 ohms, not '" + escaped(t) + "'");
      references_.push_back(r);
      --references_wanted_;
    }
    return true;
  }

  // A [Reference] that ends before the impedance of every port.
  bool references_cut_short() {
    return fail("[Reference] has " + std::to_string(references_.size()) + " of its " +
                std::to_string(ports_) + " impedances");
  }

  // The port count is known: the port asked for must be one of them.
  bool set_ports(unsigned ports) {
    ports_ = ports;
    reading.ports = ports;
    // A port of 0 in the request means that none was chosen. That will do for a one-port file;
    // with more ports the choice would be a guess, so it is refused.
    if (request_.port > ports) {
      return fail("--port " + std::to_string(request_.port) + ": " + ports_text(ports) +
                  " file has " +
                  (ports == 1   ? std::string("port 1 only")
                   : ports == 2 ? std::string("ports 1 and 2")
                                : "ports 1 to " + std::to_string(ports)));
    }
    if (ports > 1 && request_.port == 0) {
      return fail(ports_text(ports) + " file: from-s1p takes the reflection at one of its ports, " +
                  port_choice(ports));
    }
    return true;
  }

  // The chosen port counted from 0; without a choice set_ports() has made sure that there is one
  // port, at index 0.
  unsigned port_index() const { return request_.port == 0 ? 0 : request_.port - 1; }

  // A full matrix of 3 ports has 9 pairs; a triangle with its diagonal has 3 * 4 / 2 = 6.
  std::size_t pairs_of_point() const {
    return layout_ == Layout::kFull ? std::size_t{ports_} * ports_
                                    : std::size_t{ports_} * (ports_ + 1) / 2;
  }

  // ---- data -------------------------------------------------------------

  bool data(const std::vector<std::string_view>& tokens) {
    if (version2_ && in_noise_data_) return noise_line(tokens);
    if (version2_ && !in_network_data_) return fail("data outside [Network Data]");
    if (first_data_line_ == 0) {
      first_data_line_ = line_;
      if (!version2_) {
        // The name tells the ports of a 1.x file; without it nine numbers
        // on the first line are two-port data.
        unsigned ports = ports_of_name(request_.name);
        if (ports == 0) ports = tokens.size() == 9 ? 2 : 1;
        if (!set_ports(ports)) return false;
      }
    }
    // A one-port 1.x point fills exactly one line. Points of more ports, and those of 2.0, may go
    // on over several.
    if (!version2_ && ports_ == 1 && tokens.size() != 3) {
      if (tokens.size() == 5)
        return fail("noise data (5 numbers a line): a one-port file has none");
      return fail("a one-port data line has 3 numbers, this one " + std::to_string(tokens.size()) +
                  (tokens.size() == 9 ? " (two-port data? a two-port file is named .s2p)" : ""));
    }
    // Two-port noise parameters follow the network data in 1.x, from the
    // first line of 5 numbers whose frequency is not above the last one.
    if (!version2_ && ports_ == 2 && pending_.empty() && (noise_ || held_)) {
      // Tested between points alone, since a wrapped point may also have lines of 5 numbers. After
      // a point at 2 GHz, a line that starts at 1 GHz gives 1000 <= 2000 and is noise. Giving out
      // the held point empties held_, which is why the condition above also asks for noise_.
      if (!noise_ && tokens.size() == 5) {
        if (!is_decimal_number(tokens[0])) return malformed(tokens[0]);
        noise_ = number_of(tokens[0], line_, unit_places_).value <= held_->exact_frequency_mhz;
        if (noise_ && !release_held()) return false;
      }
      if (noise_) return noise_line(tokens);
    }
    // The frequency and two numbers a pair: 1 + 2 * 4 = 9 for a full two-port. Only the first is
    // shifted to MHz.
    const std::size_t numbers = 1 + 2 * pairs_of_point();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (!is_decimal_number(tokens[i])) return malformed(tokens[i]);
      if (pending_.empty()) {
        // A new point: the one before it has had its comments.
        if (!release_held()) return false;
        pending_.push_back(number_of(tokens[i], line_, unit_places_));
      } else {
        pending_.push_back(number_of(tokens[i], line_));
      }
      if (pending_.size() < numbers) continue;
      // A point may span lines, but a line may not hold the end of one point and the start of
      // another: a number left over points to a wrong port count or a damaged line.
      if (i + 1 < tokens.size()) {
        return fail(ports_text(ports_) + " point has " + std::to_string(numbers) +
                    " numbers: this line goes on past the end of one");
      }
      if (!hold_point()) return false;
      pending_.clear();
    }
    return true;
  }

  // Noise lines are checked for their form and then dropped; nothing of them reaches the points.
  bool noise_line(const std::vector<std::string_view>& tokens) {
    if (tokens.size() != 5)
      return fail("a noise data line has 5 numbers, this one " + std::to_string(tokens.size()));
    for (std::string_view t : tokens) {
      if (!is_decimal_number(t)) return malformed(t);
    }
    return true;
  }

  bool malformed(std::string_view t) { return fail("malformed number '" + escaped(t) + "'"); }

  // Blames the line of the last number read, not the later one where the lack was noticed.
  bool incomplete_point() {
    line_ = pending_.back().line;
    return fail("the last point has " + std::to_string(pending_.size()) + " of its " +
                std::to_string(1 + 2 * pairs_of_point()) + " numbers");
  }

  // The complex value of the pair of numbers k of the pending point.
  Complex pair_value(std::size_t k) const {
    // Number 0 is the frequency, so pair k stands at 1 + 2k and 2 + 2k: pair 3 is numbers 7 and 8.
    // In DB the first is 20 log10 of the magnitude, so -20 becomes 10^-1 = 0.1.
    const double a = pending_[1 + 2 * k].value, b = pending_[2 + 2 * k].value;
    constexpr double kRadian = std::numbers::pi / 180;
    switch (format_) {
      case TouchstoneFormat::kMA: return std::polar(a, b * kRadian);
      case TouchstoneFormat::kDB: return std::polar(std::pow(10.0, a / 20), b * kRadian);
      case TouchstoneFormat::kRI: break;
    }
    return {a, b};
  }

  // The pair of the pending point that holds element (i, j) of the matrix.
  std::size_t pair_of(unsigned i, unsigned j) const {
    switch (layout_) {
      case Layout::kFull:
        // Two-port 1.x data, and 2.0 data so ordered, go S11 S21 S12 S22.
        if (ports_ == 2 && (two_port_21_12_ || !version2_)) std::swap(i, j);
        return std::size_t{i} * ports_ + j;
      case Layout::kLower:
        if (j > i) std::swap(i, j);
        return std::size_t{i} * (i + 1) / 2 + j;
      case Layout::kUpper:
        // Row i holds the elements from (i, i) on, after the rows before it.
        if (j < i) std::swap(i, j);
        return std::size_t{i} * (2 * ports_ - i + 1) / 2 + (j - i);
    }
    return 0;
  }

  // The references of the ports as the file gives them, in ohms; each 1
  // where 1.x values are normalised.
  std::vector<double> references(bool normalised) const {
    if (normalised) return std::vector<double>(ports_, 1.0);
    // Where both are given, the impedances of [Reference] go before the R of the option line.
    if (!references_.empty()) return references_;
    return std::vector<double>(ports_, resistance_);
  }

  // The pending point, held until the line after it shows whether its port
  // impedance follows.
  bool hold_point() {
    FilePoint point;
    point.line = pending_[0].line;
    point.frequency_mhz = pending_[0].single;
    point.exact_frequency_mhz = pending_[0].value;
    const unsigned n = port_index();
    const std::size_t diagonal = pair_of(n, n);
    if (parameter_ == Parameter::kS) {
      point.s = pair_value(diagonal);
      const Number& a = pending_[1 + 2 * diagonal];
      const Number& b = pending_[2 + 2 * diagonal];
      switch (format_) {
        // Values taken over as they are: the single nearest to their text.
        case TouchstoneFormat::kMA:
          point.magnitude = a.single;
          point.angle_degrees = b.single;
          break;
        case TouchstoneFormat::kDB:
          // The magnitude in doubles, rounded once.
          point.magnitude = static_cast<float>(std::pow(10.0, a.value / 20));
          point.angle_degrees = b.single;
          break;
        case TouchstoneFormat::kRI:
          polar_singles(point.s, point.magnitude, point.angle_degrees);
          break;
      }
    } else {
      PortMatrix matrix{ports_, std::vector<Complex>(std::size_t{ports_} * ports_)};
      for (unsigned i = 0; i < ports_; ++i) {
        for (unsigned j = 0; j < ports_; ++j) matrix.at(i, j) = pair_value(pair_of(i, j));
      }
      // Values of 1.x are already divided by the reference, so they are set against 1: z = 2 gives
      // (2 - 1) / (2 + 1) = 1/3, just as 100 ohms does against 50.
      const std::vector<double> g = references(!version2_);
      const bool ok = parameter_ == Parameter::kZ
                          ? reflection_of_impedances(matrix, g, n, point.s)
                          : reflection_of_admittances(matrix, g, n, point.s);
      if (!ok) return fail("its network has no S parameters (a singular matrix)");
      polar_singles(point.s, point.magnitude, point.angle_degrees);
    }
    // Reading a text or rounding to a single can end in infinity, and a singular case in no number
    // at all; neither may reach a record. The error goes to the line where the point starts, which
    // may lie before the current one.
    if (!std::isfinite(point.frequency_mhz) || !std::isfinite(point.magnitude) ||
        !std::isfinite(point.angle_degrees)) {
      line_ = point.line;
      return fail("a value beyond the range of a single");
    }
    held_ = point;
    return true;
  }

  // The point held, referred to the .GAM file's reference and given.
  bool release_held() {
    if (!held_) return true;
    const FilePoint p = *held_;
    held_.reset();
    // refer() reports at the line of the point, not at the later one that set it free; afterwards
    // the current line is put back for the caller's own errors.
    const std::size_t line = line_;
    line_ = p.line;
    if (!refer(p)) return false;
    line_ = line;
    return true;
  }

  // Gives one point out, in file order. The first point settles two things for the whole file: the
  // reference of the output, which is the requested one or else the file's own at this port, and
  // whether points carry port impedances. A later point that differs in the second is an error,
  // since its reference would be in doubt.
  bool refer(const FilePoint& p) {
    const unsigned n = port_index();
    const double file_reference = references_.empty() ? resistance_ : references_[n];
    if (points_ == 0) {
      reference = request_.reference.value_or(static_cast<float>(file_reference));
      // Port impedances of each point: the first point says whether the
      // file has them.
      port_impedances_ = p.has_port_impedance;
      reading.port_impedances = port_impedances_;
    }
    ++points_;
    if (p.has_port_impedance != port_impedances_) {
      return fail(p.has_port_impedance
                      ? "a Port Impedance comment where the points before have none"
                      : "this point has no Port Impedance comment where the points before have");
    }
    if (p.has_port_impedance && parameter_ != Parameter::kS)
      return fail("Port Impedance comments with Z or Y parameters: gamtool reads them with S only");
    // The reference the point's S stands against in the file, and whether
    // it is the .GAM file's (compared as singles: the .GAM file holds one).
    // Z and Y are S against the file's references by now.
    const Complex from = p.has_port_impedance ? p.port_impedance : Complex(file_reference);
    if (p.has_port_impedance) {
      if (!(from.real() > 0)) {
        return fail("a port impedance of " + short_text(from.real()) +
                    (from.imag() < 0 ? " - j" : " + j") + short_text(std::abs(from.imag())) +
                    " ohms: without a positive real part it defines no S, and the point cannot "
                    "be referred to a real reference");
      }
      // points_ was raised above, so 1 is the first point. It starts both ends of the range, so
      // that no default value enters it.
      if (points_ == 1) reading.lowest_port_ohms = reading.highest_port_ohms = from.real();
      reading.lowest_port_ohms = std::min(reading.lowest_port_ohms, from.real());
      reading.highest_port_ohms = std::max(reading.highest_port_ohms, from.real());
      if (from.imag() != 0) reading.complex_port_impedances = true;
    }
    ReflectionPoint point{p.frequency_mhz, p.magnitude, p.angle_degrees};
    // Where the references agree the record keeps the singles taken from the text, free of any
    // further rounding. Otherwise S is computed anew: a match at 75 ohms, S = 0, becomes (75 - 50)
    // / (75 + 50) = 0.2 against 50.
    if (from.imag() != 0 || static_cast<float>(from.real()) != reference) {
      Complex s;
      if (!referred_to(p.s, from, reference, s)) {
        return fail("this point's impedance is -" + shortest_single_text(reference) +
                    " ohms: no reflection against " + shortest_single_text(reference) + " ohms");
      }
      // Renormalised in doubles, rounded once.
      polar_singles(s, point.magnitude, point.angle_degrees);
      reading.renormalised = true;
    }
    ready.push_back({point, p.exact_frequency_mhz});
    return true;
  }

  // ---- the end ----------------------------------------------------------

  bool end_of_file() {
    // What broke off midway is reported first, as it says more than a wrong count would. The count
    // is compared last, because points_ is complete only once the held point is given out.
    if (port_impedance_wanted_ > 0) return port_impedance_cut_short();
    if (references_wanted_ > 0) return references_cut_short();
    if (version2_ && !in_network_data_ && !ended_ && first_data_line_ == 0)
      return fail("no [Network Data] in a Touchstone 2.0 file");
    if (!pending_.empty()) return incomplete_point();
    const std::size_t last = line_;
    if (!release_held()) return false;
    line_ = last;
    if (points_ == 0) return fail("no data: the file holds no point");
    if (expected_points_ >= 0 && points_ != static_cast<std::size_t>(expected_points_)) {
      return fail("[Number of Frequencies] says " + std::to_string(expected_points_) +
                  " but the file has " + std::to_string(points_));
    }
    return true;
  }

  TouchstoneRequest request_;
  std::string name_;
  bool failed_ = false;
  // line_number_ counts the lines taken; line_ is the one an error names and may be set back to an
  // earlier line.
  std::size_t line_ = 0, line_number_ = 0;
  std::string partial_;
  bool after_carriage_return_ = false;

  // The option line, and the keywords of 2.0.
  int unit_places_ = places_to_mhz(FrequencyUnit::kGHz);  // the default unit's
  Parameter parameter_ = Parameter::kS;
  TouchstoneFormat format_ = TouchstoneFormat::kMA;
  double resistance_ = 50;
  // Lines count from 1, so 0 means that none has been seen.
  std::size_t option_line_ = 0, first_data_line_ = 0;
  bool version_seen_ = false, version2_ = false;
  unsigned ports_ = 0;
  bool two_port_21_12_ = false;
  Layout layout_ = Layout::kFull;
  std::vector<double> references_;
  unsigned references_wanted_ = 0;
  // -1 while the file states no count; a stated 0 is a real count and is compared.
  long expected_points_ = -1;
  bool in_information_ = false, in_network_data_ = false, in_noise_data_ = false, ended_ = false;
  bool noise_ = false;  // in the noise parameters of a 1.x two-port file

  // The data: the numbers of the point being read, the point before it,
  // and the count of those given.
  std::vector<Number> pending_;
  std::optional<FilePoint> held_;
  std::size_t points_ = 0;
  bool port_impedances_ = false;
  // The wanted count stays at its full value until the last number has come and is 0 when no
  // comment is open, unlike references_wanted_, which counts down.
  std::size_t port_impedance_line_ = 0, port_impedance_wanted_ = 0;
  std::vector<double> port_impedance_values_;
};

std::string_view format_word(TouchstoneFormat format) {
  switch (format) {
    case TouchstoneFormat::kMA: return "MA";
    case TouchstoneFormat::kDB: return "DB";
    case TouchstoneFormat::kRI: return "RI";
  }
  return "MA";
}

std::string_view unit_word(FrequencyUnit unit) {
  switch (unit) {
    case FrequencyUnit::kHz: return "HZ";
    case FrequencyUnit::kKHz: return "KHZ";
    case FrequencyUnit::kMHz: return "MHZ";
    case FrequencyUnit::kGHz: return "GHZ";
  }
  return "MHZ";
}

// Compares with format_word(), so the spelling stands in one place. Without a match `format` is
// left as it was; option_line() relies on this, passing its own format_ for every word.
bool format_of_word(std::string_view word, TouchstoneFormat& format) {
  const std::string w = upper(word);
  for (TouchstoneFormat f : {TouchstoneFormat::kMA, TouchstoneFormat::kDB, TouchstoneFormat::kRI}) {
    if (w == format_word(f)) {
      format = f;
      return true;
    }
  }
  return false;
}

bool unit_of_word(std::string_view word, FrequencyUnit& unit) {
  const std::string w = upper(word);
  for (FrequencyUnit u :
       {FrequencyUnit::kHz, FrequencyUnit::kKHz, FrequencyUnit::kMHz, FrequencyUnit::kGHz}) {
    if (w == unit_word(u)) {
      unit = u;
      return true;
    }
  }
  return false;
}

// The places by which the decimal point moves to give MHz: 3 for GHz, so 1 becomes 1000, and -6
// for Hz, so 2400000000 becomes 2400.
int places_to_mhz(FrequencyUnit unit) {
  switch (unit) {
    case FrequencyUnit::kHz: return -6;
    case FrequencyUnit::kKHz: return -3;
    case FrequencyUnit::kMHz: return 0;
    case FrequencyUnit::kGHz: return 3;
  }
  return 0;
}

TouchstoneReader::TouchstoneReader(const TouchstoneRequest& request)
    : state_(std::make_unique<State>(request)) {}
// Defined here, where State is complete: the unique_ptr has to know the type to delete it.
TouchstoneReader::~TouchstoneReader() = default;

bool TouchstoneReader::take(std::string_view bytes) { return state_->take(bytes); }
bool TouchstoneReader::finish() { return state_->finish(); }
// Hands over the points gathered since the last call and leaves `ready` empty, with the caller's
// old storage to fill. It may be called between pieces to keep memory low, and after an error it
// still gives the points before it.
void TouchstoneReader::take_points(std::vector<TouchstonePoint>& points) {
  points.clear();
  points.swap(state_->ready);
}
float TouchstoneReader::reference_ohms() const { return state_->reference; }
const TouchstoneReading& TouchstoneReader::reading() const { return state_->reading; }
const TouchstoneError& TouchstoneReader::error() const { return state_->error; }

void polar_singles(Complex s, float& magnitude, float& angle_degrees) {
  // hypot, because squaring the parts directly could overflow or underflow where the magnitude
  // itself does not.
  magnitude = static_cast<float>(std::hypot(s.real(), s.imag()));
  // A real reflection is at angle 0 or 180, never at -0 or -180 (where the
  // imaginary part is -0).
  angle_degrees =
      static_cast<float>(std::atan2(s.imag(), s.real()) * (180 / std::numbers::pi)) + 0.0f;
  // Tested after rounding to a single, so an angle such as -179.99999999, which rounds to -180, is
  // turned as well. The 0.0f added above makes a -0 into +0.
  if (angle_degrees == -180) angle_degrees = 180;
}

// The whole text in one go. On an error it returns false, but `port` still holds the points given
// before it, so the caller must look at the result before using them.
bool read_touchstone(std::string_view text, const TouchstoneRequest& request, OnePort& port,
                     TouchstoneReading& reading, TouchstoneError& error) {
  port = OnePort{};
  TouchstoneReader reader(request);
  const bool ok = reader.take(text) && reader.finish();
  std::vector<TouchstonePoint> points;
  reader.take_points(points);
  port.reference_ohms = reader.reference_ohms();
  for (const TouchstonePoint& p : points) port.points.push_back(p.record);
  reading = reader.reading();
  error = reader.error();
  return ok;
}

// The name stands in for a file's: its suffix fixes a 1.x text at one port, so a first line of
// nine numbers is an error here and not two-port data. In a 2.0 text [Number of Ports] decides,
// and more than one port is refused because the request chooses none.
bool parse_touchstone(std::string_view text, OnePort& port, TouchstoneError& error) {
  TouchstoneReading reading;
  TouchstoneRequest one_port;
  one_port.name = ".s1p";
  return read_touchstone(text, one_port, port, reading, error);
}

std::string renormalisation_note(const TouchstoneReading& reading, float reference_ohms) {
  // Nothing to say unless the points carried their own impedances and at least one was converted;
  // a change from the file's one reference gets no note here.
  if (!reading.port_impedances || !reading.renormalised) return {};
  std::string range = short_text(reading.lowest_port_ohms);
  if (reading.highest_port_ohms != reading.lowest_port_ohms)
    range += " to " + short_text(reading.highest_port_ohms);
  return std::string("S renormalised from the port impedance of each point (") +
         (reading.complex_port_impedances ? "complex, real parts " : "") + range + " ohms) to " +
         shortest_single_text(reference_ohms) + " ohms" +
         (reading.complex_port_impedances ? ", as power waves" : "");
}

std::string gam_text(const OnePort& port) {
  std::string out = gam_reference_line(port.reference_ohms);
  for (const ReflectionPoint& p : port.points) out += gam_record_line(p);
  return out;
}

std::string gam_reference_line(float reference_ohms) {
  return shortest_single_text(reference_ohms) + "\r\n";
}

// Frequency in MHz, magnitude and angle in degrees, in this order, closed by CR LF as the
// reference line is.
std::string gam_record_line(const ReflectionPoint& p) {
  std::string line = shortest_single_text(p.frequency_mhz);
  line += ',';
  line += shortest_single_text(p.magnitude);
  line += ',';
  line += shortest_single_text(p.angle_degrees);
  line += "\r\n";
  return line;
}

}  // namespace gamtool
