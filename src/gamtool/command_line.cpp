#include "gamtool/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cassert>
#include <new>

#include "gamtool/messages.h"
#include "gamtool/whole_files.h"

#ifndef GAMTOOL_VERSION
#define GAMTOOL_VERSION "unknown"
#endif

namespace gamtool {

namespace {

// Says the usage error and the line that points to the help: the command's,
// or gamtool's own where command is empty.  Returns kUsage.
int say_usage_error(std::string_view command, std::string_view what) {
  const std::string help = command.empty() ? "--help" : std::string(command) + " --help";
  say("gamtool: " + std::string(what) + "\nTry 'gamtool " + help + "'.\n");
  return kUsage;
}

// A text of the command line in a message: in quotes, shown as names are.
std::string quoted(std::string_view text) {
  std::string q(1, '\'');
  q += shown_name(text);
  q += '\'';
  return q;
}

}  // namespace

bool Arguments::has(std::string_view option) const {
  const Option& o = option_named(option);
  return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == &o; });
}

std::string Arguments::value(std::string_view option) const {
  const Option& o = option_named(option);
  for (auto g = given_.rbegin(); g != given_.rend(); ++g) {
    if (g->first == &o) return g->second;
  }
  return {};
}

std::vector<std::string> Arguments::values(std::string_view option) const {
  const Option& o = option_named(option);
  std::vector<std::string> all;
  for (const auto& [given, value] : given_) {
    if (given == &o) all.push_back(value);
  }
  return all;
}

int Arguments::usage_error(std::string_view what) const {
  return say_usage_error(command_->name, what);
}

int Arguments::value_error(std::string_view option, std::string_view wants,
                           std::string_view value) const {
  return usage_error(std::string(option) + " wants " + std::string(wants) + ", not " +
                     quoted(value));
}

const Option& Arguments::option_named(std::string_view name) const {
  const auto o = std::find_if(command_->options.begin(), command_->options.end(),
                              [&](const Option& option) { return name == option.name; });
  assert(o != command_->options.end() && "a command asks for an option it does not have");
  return *o;
}

namespace {

// The codes getopt_long gives back beyond the options' letters.
constexpr int kFile = 1;          // a file among the options, in its place
constexpr int kLongOnly = 0x100;  // plus the option's place: an option without a letter
constexpr int kHelp = 'h';
constexpr int kVersion = 'V';  // --version, which has no letter

constexpr Option kHelpOption{"help", 'h', nullptr, "print this help and exit"};
// gamtool's own, before the command.
constexpr Option kOwnOptions[] = {kHelpOption,
                                  {"version", 0, nullptr, "print gamtool's version and exit"}};

// How a message names an option: as the user wrote it, long or short.
std::string option_text(const Option& o, bool long_form) {
  if (long_form || o.letter == 0) return std::string("--") + o.name;
  return std::string("-") + o.letter;
}

struct Reading {
  bool help = false;
  std::string error;  // the first usage error, or empty
};

// The message of an unknown or ambiguous --name, among the long options.
std::string long_option_error(const struct option* longs, std::string_view typed) {
  const std::string_view name = typed.substr(2, typed.find('=') - 2);
  std::string matches;
  std::size_t count = 0;
  for (const struct option* o = longs; o->name != nullptr; ++o) {
    if (std::string_view(o->name).starts_with(name)) {
      matches += std::string(count++ == 0 ? "" : ", ") + "--" + o->name;
    }
  }
  const std::string shown = quoted(std::string("--").append(name));
  if (count > 1) return "option " + shown + " is ambiguous: " + matches;
  return "unknown option " + shown;
}

// Reads a command's line (argv[0] is the command's name) into its arguments;
// reads to the end whatever it meets, so that --help is seen anywhere.
Reading read_arguments(const Command& command, int argc, char** argv, Arguments& arguments) {
  // The command's own options (the arguments point to them), and --help.
  std::vector<const Option*> options;
  for (const Option& o : command.options) options.push_back(&o);
  options.push_back(&kHelpOption);
  // "-": files come back in their place among the options (whatever
  // POSIXLY_CORRECT says); ":": a missing value is told from an unknown option.
  std::string letters = "-:";
  std::vector<struct option> longs;
  std::vector<int> codes;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const Option& o = *options[i];
    const int code = o.letter != 0 ? o.letter : kLongOnly + static_cast<int>(i);
    if (o.letter != 0) {
      assert(o.letter != kHelp || &o == &kHelpOption);
      letters += o.letter;
      if (o.value != nullptr) letters += ':';
    }
    longs.push_back({o.name, o.value != nullptr ? required_argument : no_argument, nullptr, code});
    codes.push_back(code);
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  const auto option_of = [&](int code) -> const Option* {
    const auto at = std::find(codes.begin(), codes.end(), code);
    return at == codes.end() ? nullptr : options[static_cast<std::size_t>(at - codes.begin())];
  };

  Reading reading;
  const auto fail = [&](std::string what) {
    if (reading.error.empty()) reading.error = std::move(what);
  };
  const auto last = [&] { return std::string_view(argv[optind - 1]); };
  opterr = 0;
  optind = 0;  // a fresh reading
  for (int c; (c = getopt_long(argc, argv, letters.c_str(), longs.data(), nullptr)) != -1;) {
    if (c == kFile) {
      arguments.add_file(optarg);
    } else if (c == kHelp) {
      reading.help = true;
    } else if (c == '?' && optopt == 0) {
      fail(long_option_error(longs.data(), last()));
    } else if (c == '?' && option_of(optopt) != nullptr) {
      fail("option " + quoted(option_text(*option_of(optopt), true)) + " takes no value");
    } else if (c == '?') {
      fail("unknown option " + quoted(std::string{'-', static_cast<char>(optopt)}));
    } else if (c == ':') {
      fail("option " + quoted(option_text(*option_of(optopt), last().starts_with("--"))) +
           " needs a value");
    } else {
      const Option& o = *option_of(c);
      if (o.value == nullptr) {
        arguments.add(o, {});
        continue;
      }
      // The value is the next word, or the rest of the option's own.
      const bool separate = optarg == argv[optind - 1];
      const std::string_view written = separate ? std::string_view(argv[optind - 2]) : last();
      if (*optarg == '\0') {
        fail("option " + quoted(option_text(o, written.starts_with("--"))) +
             " needs a value, not an empty one");
      }
      arguments.add(o, optarg);
    }
  }
  for (int i = optind; i < argc; ++i) arguments.add_file(argv[i]);  // after "--"
  return reading;
}

int usage_error(std::string_view what) { return say_usage_error({}, what); }

// Prints a help or the version: 0, or 2 when standard output takes it not.
int show(std::string_view text) { return print(text) ? kSuccess : kUsage; }

const Command* command_named(std::span<const Command* const> commands, std::string_view name) {
  for (const Command* c : commands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

std::string command_names(std::span<const Command* const> commands) {
  std::string names;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) names += i + 1 == commands.size() ? " or " : ", ";
    names += commands[i]->name;
  }
  return names;
}

// Lines of two columns, the second aligned.
std::string two_columns(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::size_t width = 0;
  for (const auto& [left, right] : lines) width = std::max(width, left.size());
  std::string text;
  for (const auto& [left, right] : lines) {
    text += left;
    text.append(width + 2 - left.size(), ' ');
    text += right;
    text += '\n';
  }
  return text;
}

std::string option_lines(std::span<const Option> options) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Option& o : options) {
    std::string left = o.letter != 0 ? std::string("  -") + o.letter + ", " : "      ";
    left += std::string("--") + o.name;
    if (o.value != nullptr) left += std::string("=") + o.value;
    lines.emplace_back(std::move(left), o.help);
  }
  return two_columns(lines);
}

}  // namespace

std::string command_help(const Command& command) {
  std::vector<Option> options(command.options.begin(), command.options.end());
  options.push_back(kHelpOption);
  return std::string("usage: gamtool ") + command.name + " " + command.usage + "\n\n" +
         command.description + "\noptions:\n" + option_lines(options);
}

std::string main_help(std::span<const Command* const> commands) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Command* c : commands) lines.emplace_back(std::string("  ") + c->name, c->summary);
  return "usage: gamtool COMMAND [OPTIONS] FILE...\n"
         "\n"
         "kelvor's exact reading, computation and number text on the command line.\n"
         "\n"
         "commands:\n" +
         two_columns(lines) + "\noptions:\n" + option_lines(kOwnOptions) +
         "\n"
         "gamtool COMMAND --help describes each command and all of its options.\n"
         "Exit status: 0 success, 1 findings or failed files, 2 usage or no standard output.\n";
}

int run_command_line(int argc, char** argv, std::span<const Command* const> commands) {
  static const struct option kOwn[] = {{"help", no_argument, nullptr, kHelp},
                                       {"version", no_argument, nullptr, kVersion},
                                       {nullptr, 0, nullptr, 0}};
  bool help = false, version = false;
  std::string error;
  opterr = 0;
  optind = 0;
  for (int c; (c = getopt_long(argc, argv, "+:h", kOwn, nullptr)) != -1;) {
    if (c == kHelp) {
      help = true;
    } else if (c == kVersion) {
      version = true;
    } else if (error.empty() && optopt == 0) {
      error = long_option_error(kOwn, argv[optind - 1]);
    } else if (error.empty()) {
      error = optopt == kVersion
                  ? "option '--version' takes no value"
                  : "unknown option " + quoted(std::string{'-', static_cast<char>(optopt)});
    }
  }
  if (help) return show(main_help(commands));
  if (!error.empty()) return usage_error(error);
  if (version) return show("gamtool " GAMTOOL_VERSION "\n");
  if (optind == argc) return usage_error("a command is needed: " + command_names(commands));

  const std::string_view name = argv[optind];
  if (name == "help") {
    // "gamtool help COMMAND" is "gamtool COMMAND --help".
    if (optind + 1 == argc) return show(main_help(commands));
    const Command* command = command_named(commands, argv[optind + 1]);
    if (command == nullptr) return usage_error("unknown command " + quoted(argv[optind + 1]));
    return show(command_help(*command));
  }
  const Command* command = command_named(commands, name);
  if (command == nullptr) return usage_error("unknown command " + quoted(name));
  Arguments arguments(*command);
  const Reading reading = read_arguments(*command, argc - optind, argv + optind, arguments);
  if (reading.help) return show(command_help(*command));
  if (!reading.error.empty()) return arguments.usage_error(reading.error);
  try {
    return command->run(arguments);
  } catch (const std::bad_alloc&) {
    // A command of one file fails for that file; one of several says which
    // file where it can go on without it.
    say_out_of_memory(arguments.files().size() == 1 ? arguments.files()[0] : std::string_view());
    return kFailed;
  }
}

}  // namespace gamtool
