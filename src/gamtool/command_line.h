// gamtool's command line: "gamtool COMMAND [OPTIONS] FILE...", each command
// an entry of a table that holds its name, its one-line summary, its usage,
// its help, its options and the function that runs it.  Options are read in
// the GNU way (getopt_long): --name=VALUE, --name VALUE, -xVALUE, -x VALUE,
// switches grouped (-ab), options and files in any order, "--" ending the
// options; --help (-h) anywhere on a command's line prints that command's
// help and nothing else.  Each command's help and the main help are made
// from the table, so that they list every option.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gamtool {

inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;  // findings, or files that failed
inline constexpr int kUsage = 2;   // a usage error, or no standard output for the help or report

// One option of a command.
struct Option {
  const char* name;   // its long name, without "--"
  char letter;        // its short name, or 0
  const char* value;  // the value's name in the help ("FILE"); nullptr for a switch
  const char* help;   // one line
};

class Arguments;

struct Command {
  const char* name;
  const char* summary;      // one line, for the main help
  const char* usage;        // after "gamtool NAME ": "[-o OUT] FILE.GAM"
  const char* description;  // the help's paragraphs, each line ended
  std::span<const Option> options;
  int (*run)(const Arguments& arguments);  // the exit status
};

// A command's line as read: its options in their order, with their values,
// and its files.  An option's value is never empty (the reading refuses it).
class Arguments {
 public:
  explicit Arguments(const Command& command) : command_(&command) {}

  const Command& command() const { return *command_; }
  // Whether the option (by its long name) was given.
  bool has(std::string_view option) const;
  // The value it was last given, or an empty text when it was not.
  std::string value(std::string_view option) const;
  // Every value it was given, in order.
  std::vector<std::string> values(std::string_view option) const;
  const std::vector<std::string>& files() const { return files_; }

  // Says the usage error and the line that points to the command's help;
  // returns kUsage.
  int usage_error(std::string_view what) const;
  // The usage error of a value that is not what the option wants:
  // "--unit wants HZ, KHZ, MHZ or GHZ, not 'THZ'", the value shown as names
  // are (shown_name), the option as the message names it ("-j", "--unit").
  int value_error(std::string_view option, std::string_view wants, std::string_view value) const;

  void add(const Option& option, std::string value) {
    given_.emplace_back(&option, std::move(value));
  }
  void add_file(std::string file) { files_.push_back(std::move(file)); }

 private:
  const Option& option_named(std::string_view name) const;

  const Command* command_;
  std::vector<std::pair<const Option*, std::string>> given_;
  std::vector<std::string> files_;
};

// The help of a command, made from its entry.
std::string command_help(const Command& command);
// The help of gamtool, made from the table of commands.
std::string main_help(std::span<const Command* const> commands);

// Reads the command line, runs the command it names and returns the exit
// status: 0 for a help or the version printed, 2 for a usage error, 1 where
// memory runs out in the command (the file named when it has one).
int run_command_line(int argc, char** argv, std::span<const Command* const> commands);

}  // namespace gamtool
